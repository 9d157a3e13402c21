#!/usr/bin/env bash
# Builds zorstr, the command-line tool, and greps the bundled sample text with it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$(nproc)" --target zorstr
build/cli/zorstr grep -n --color=auto 'fox|vector \w+' examples/sample.txt
