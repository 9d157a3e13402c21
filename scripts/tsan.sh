#!/usr/bin/env bash
# Builds the library and the concurrency test under ThreadSanitizer in
# build-tsan and runs the test; any report fails it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=build-tsan
flags="-fsanitize=thread -fno-omit-frame-pointer"
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
  -DZORCH_BUILD_TESTS=ON -DZORCH_BUILD_BENCHMARKS=OFF -DZORCH_BUILD_EXAMPLES=OFF > /dev/null
cmake --build "$dir" -j"$(nproc)" --target test_concurrency
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$dir" -L concurrency --output-on-failure
