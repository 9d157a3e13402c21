#!/usr/bin/env bash
# Builds the library and runs the example on the bundled sample text.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$(nproc)" --target find_words
build/examples/find_words examples/sample.txt fox
