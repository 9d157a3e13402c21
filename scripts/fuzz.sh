#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz, then fuzzes every target for
# ZORCH_FUZZ_SECONDS (30 unless set), all targets at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=build-fuzz
seconds="${ZORCH_FUZZ_SECONDS:-30}"
# The library is instrumented for coverage too, so the fuzzer steers by the
# kernels' branches and not only by the targets' own.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DZORCH_BUILD_TESTS=ON -DZORCH_FUZZ_ENGINE=ON -DZORCH_FUZZ_SECONDS="$seconds" \
  -DZORCH_BUILD_BENCHMARKS=OFF -DZORCH_BUILD_EXAMPLES=OFF > /dev/null
targets=$(sed -n 's/^zorch_add_fuzz_target(\([a-z0-9_]*\).*/\1/p' tests/fuzz/CMakeLists.txt)
# shellcheck disable=SC2086
cmake --build "$dir" -j"$(nproc)" --target $targets
export ASAN_OPTIONS="abort_on_error=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$dir" -L fuzz-smoke --output-on-failure -j"$(echo "$targets" | wc -w)"
