#!/usr/bin/env bash
# Builds and runs every benchmark with the same settings (medians of three short
# repetitions), then prints one ratio table: zorch throughput / peer throughput,
# measured in the same run. Reports land in build/bench-results/.
#   bench/run_all.sh [benchmark-name ...]     (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(bench_search bench_copy bench_find_set bench_edit bench_hash bench_utf bench_regexp_compile bench_regexp_match)
cmake --build build -j"$(nproc)" --target "${names[@]}" > /dev/null
out=build/bench-results
mkdir -p "$out"
reports=()
for name in "${names[@]}"; do
  echo "running $name" >&2
  build/bench/"$name" --benchmark_min_time=0.1 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/$name.json" --benchmark_out_format=json > "$out/$name.txt"
  reports+=("$out/$name.json")
done
python3 tools/bench_ratios.py "${reports[@]}"
