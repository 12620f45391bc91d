#!/bin/sh
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (next to the normal build, in
# build-sanitize/) and runs there the unit and integration tests and the lab tests of the port
# mapper and the NAT-PMP/PCP client: the one place where our UPnP and NAT-PMP code, and the UPnP
# library under it, meet real router software. (The lab's own tests run only Debian's tools and the
# test gateway; they stay in the normal run.)
#
# Any sanitizer report fails the run, also one from a program a test started (the daemon, the
# fakes, a client): the tests take their programs from this build tree, every sanitized program
# writes its reports into one folder, and a report there fails the run even when nobody looked at
# the exit status of the program that wrote it.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KC_SANITIZE_BUILD_DIR:-${KC_BUILD_DIR:-$root/build}-sanitize}"
reports="$build/sanitizer-reports"

# A finding stops the program with a failing status; leaks are findings too (reported when a
# program returns from main or calls exit; the daemon ends on SIGTERM with _exit, unchecked).
ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=23:detect_leaks=1:detect_stack_use_after_return=1"
ASAN_OPTIONS="$ASAN_OPTIONS:check_initialization_order=1:strict_init_order=1"
UBSAN_OPTIONS="halt_on_error=1:exitcode=23:print_stacktrace=1"
export ASAN_OPTIONS UBSAN_OPTIONS

"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKC_SANITIZE=ON -DKC_WERROR=ON
cmake --build "$build"

# Programs started under other user ids write their reports here too.
rm -rf "$reports"
mkdir -m 1777 "$reports"
ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$reports/asan:log_exe_name=1"
UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$reports/ubsan:log_exe_name=1"
status=0
ctest --test-dir "$build" --label-regex '^(unit|integration)$' --output-on-failure --no-tests=error \
    -j "$(nproc)" || status=$?
ctest --test-dir "$build" --tests-regex '^lab\.(mapper|natpmp-client)' --output-on-failure --no-tests=error \
    -j "$(nproc)" || status=$?
# Everything the sanitizers wrote is shown; a finding fails the run. (What is not a finding: the
# leak checker's note that it could not read the registers of a thread that was ending.)
for report in "$reports"/*; do
    [ -e "$report" ] || continue
    printf '\n==== %s\n' "$report"
    cat "$report"
    if grep -q -e '==ERROR: ' -e ': runtime error: ' "$report"; then
        echo "sanitizer finding: failing" >&2
        status=1
    fi
done
exit "$status"
