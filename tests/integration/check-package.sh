#!/bin/bash
# Builds the Debian package from the build folder and checks that it puts every file where the
# system looks for it, that the unit starts a program the package holds, that the maintainer
# scripts parse, and that the configuration is a conffile (an upgrade keeps the user's edits).
# Skips (77) where Debian's packaging tools are missing.
#   check-package.sh BUILD_DIR LABEL SYSCONFDIR BINDIR   (the last two as the build configured them)
set -u
build="$1"
label="$2"
sysconfdir="$3"
bindir="$4"
for tool in cpack dpkg-deb dpkg-shlibdeps; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed; tools/setup.sh installs it"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack could not build the package"; }
deb=$(ls "$work"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no package was written"
dpkg-deb --extract "$deb" "$work/root" || fail "the package does not unpack"
dpkg-deb --control "$deb" "$work/control" || fail "the package has no control files"

unit=/usr/lib/systemd/system/$label.service
expected=(
    "$unit"
    "/usr/share/dbus-1/system.d/$label.conf"
    "/usr/share/dbus-1/system-services/$label.service"
    "/usr/share/dbus-1/interfaces/$label.HelperToolServer.xml"
    "/usr/share/polkit-1/actions/$label.policy"
    "$sysconfdir/kovra-connect/daemon.conf"
    "$bindir/kovractl"
)
for path in "${expected[@]}"; do
    [ -f "$work/root$path" ] || fail "$path is not in the package"
done

exec_start=$(sed -n 's/^ExecStart=//p' "$work/root$unit")
[ -x "$work/root$exec_start" ] || fail "the unit starts $exec_start, which the package does not hold as a program"
[ -x "$work/root$bindir/kovractl" ] || fail "kovractl is not executable"
activation=$(sed -n 's/^SystemdService=//p' "$work/root/usr/share/dbus-1/system-services/$label.service")
[ "$activation" = "$label.service" ] || fail "D-Bus activation names unit '$activation', not $label.service"

grep -qx "$sysconfdir/kovra-connect/daemon.conf" "$work/control/conffiles" || fail "the configuration is not a conffile"
for script in postinst prerm postrm; do
    [ -x "$work/control/$script" ] || fail "$script is missing or not executable"
    sh -n "$work/control/$script" || fail "$script does not parse"
done
grep -q '^Depends:.*libqt6core6' "$work/control/control" || fail "the package does not depend on Qt's libraries"

echo "$(basename "$deb"): ${#expected[@]} files in place, unit, activation, conffile and scripts checked"
