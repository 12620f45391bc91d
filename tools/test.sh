#!/bin/sh
# Installs what is missing, builds with warnings as errors and runs every test; then runs the unit
# and integration tests again in a build with AddressSanitizer and UndefinedBehaviorSanitizer, and
# every fuzz target for a short while.
# Tests that need root (network namespaces, the router lab) skip with a message when not root.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="${KC_BUILD_DIR:-$root/build}"

"$root/tools/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKC_WERROR=ON
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)"

# The unit, integration and port-mapper lab tests again, with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-sanitize/).
"$root/tools/test-sanitized.sh"

# Every fuzz target for 20 s, in a clang build of its own (build-fuzz/); fails on any finding.
"$root/tests/fuzz/run-fuzzers" 20
