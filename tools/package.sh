#!/bin/sh
# Builds the Debian package of the daemon and kovractl: build-package/kovra-connect_VERSION_ARCH.deb.
# Install it with `apt install ./build-package/kovra-connect_*.deb`.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KC_PACKAGE_BUILD_DIR:-$root/build-package}"

"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKC_WERROR=ON -DKC_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr
cmake --build "$build"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build"
ls "$build"/*.deb
