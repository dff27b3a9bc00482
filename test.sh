#!/usr/bin/env bash
# Builds Ksilon with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/, the fuzz targets with clang in build-fuzz/, and runs the short
# fuzz runs and every test with CTest.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

source "$here/tools/packages.sh"
"$here/tools/ensure-packages.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

build="$here/build-asan"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKSILON_SANITIZE=ON
cmake --build "$build"

# The fuzz targets need clang and libFuzzer: a build of their own.
fuzz="$here/build-fuzz"
CC=clang CXX=clang++ cmake -S "$here" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DKSILON_SANITIZE=ON -DKSILON_FUZZ=ON -DKSILON_BUILD_TESTS=OFF -DKSILON_BUILD_BENCH=OFF
cmake --build "$fuzz" --target fuzz_targets

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
jobs="$(nproc 2>/dev/null || echo 2)"

# Short fuzz runs over the seed corpus in tests/fuzz/corpus, then every test.
(cd "$fuzz" && ctest --output-on-failure -j "$jobs")
cd "$build"
ctest --output-on-failure -j "$jobs"
