#!/usr/bin/env bash
# Builds and runs every benchmark with the same settings, then prints one ratio
# table (zorch throughput / peer throughput, measured in the same run) and draws
# it as one SVG chart per program. Each program runs pinned to one core
# (ZORCH_BENCH_CPU, 13 unless set) and repeats every case three times in random
# order across its cases; the figures are the medians of the three. Reports and
# charts land in build/bench-results/.
#   bench/run_all.sh [benchmark-name ...]     (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(bench_calls bench_search bench_copy bench_find_set bench_edit bench_hash bench_utf bench_regexp_compile bench_regexp_match)
cmake --build build -j"$(nproc)" --target "${names[@]}" > /dev/null
out=build/bench-results
mkdir -p "$out"
reports=()
for name in "${names[@]}"; do
  echo "running $name" >&2
  taskset -c "${ZORCH_BENCH_CPU:-13}" build/bench/"$name" --benchmark_min_time=0.1 --benchmark_repetitions=3 \
    --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/$name.json" --benchmark_out_format=json > "$out/$name.txt"
  reports+=("$out/$name.json")
done
python3 tools/bench_ratios.py "${reports[@]}"
# The charts need Debian's matplotlib, which only Debian's own Python sees.
/usr/bin/python3 tools/bench_chart.py --out "$out/charts" "${reports[@]}"
echo "charts in $out/charts/" >&2
