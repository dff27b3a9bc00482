#!/usr/bin/env bash
# Builds Ksilon with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs every test with CTest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/tools/packages.sh"
"$here/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

build="$here/build-asan"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKSILON_SANITIZE=ON
cmake --build "$build"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs="$(nproc 2>/dev/null || echo 2)"
cd "$build"
ctest --output-on-failure -j "$jobs"
