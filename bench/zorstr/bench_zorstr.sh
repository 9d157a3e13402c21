#!/usr/bin/env bash
# Times zorstr against its peers on one generated text of about 1 GiB:
# counting matching lines (-c) against grep -E, grep -P and ripgrep, and
# UTF-8 to UTF-16 conversion against iconv. Every figure is the best of three
# wall-clock runs, all tools measured in the same run; the counts of the tools
# are printed beside the times so that a disagreement shows.
# The text is generated into build/bench-zorstr/ (never committed); not run by CI.
#   bash bench/zorstr/bench_zorstr.sh [SIZE_MIB]      (default 1024)
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$(nproc)" --target zorstr > /dev/null
zorstr=$PWD/build/cli/zorstr
size_mib=${1:-1024}
data=build/bench-zorstr
mkdir -p "$data"
text=$data/text-$size_mib.txt

if [ ! -s "$text" ]; then
  echo "generating $text" >&2
  # 16 MiB of English-like lines with planted e-mail addresses, repeated.
  awk -v bytes=$((16 << 20)) 'BEGIN {
    srand(2026)
    n = split("the of and to a in that it was he for on is with his as had at by which be this from her " \
              "Sherlock Holmes Watson Baker Street inspector Lestrade morning evening looking something " \
              "nothing during being having making taking coming going thing king string spring ring " \
              "window letter paper station London carriage door gentleman lady night house room hand", w, " ")
    total = 0
    while (total < bytes) {
      k = 4 + int(rand() * 14); line = ""
      for (j = 0; j < k; j++) {
        word = w[1 + int(rand() * n)]
        if (rand() < 0.004) word = w[1 + int(rand() * n)] "." w[1 + int(rand() * n)] "@example" int(rand() * 90) ".org"
        line = line (j ? " " : "") word
      }
      if (rand() < 0.08) line = toupper(substr(line, 1, 1)) substr(line, 2) "."
      print line; total += length(line) + 1
    }
  }' > "$data/seed.txt"
  : > "$text"
  for _ in $(seq $((size_mib / 16))); do cat "$data/seed.txt" >> "$text"; done
  rm -f "$data/seed.txt"
fi
bytes=$(wc -c < "$text")
cat "$text" > /dev/null  # warm the page cache

# best NAME COMMAND...: runs it three times and prints the fastest wall time in
# milliseconds, or "failed" when it ended with a status above 1; its output
# (the count) goes to $data/NAME.out.
best() {
  local name=$1; shift
  local fastest="" status=0
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s%N)
    "$@" > "$data/out" 2>&1 && status=0 || status=$?
    t1=$(date +%s%N)
    local t=$(( (t1 - t0) / 1000000 ))
    if [ -z "$fastest" ] || [ "$t" -lt "$fastest" ]; then fastest=$t; fi
  done
  printf '%s\t%s ms\t%s\n' "$name" "$fastest" "$(tail -c 60 "$data/out" | tr '\n' ' ')" >&2
  if [ "$status" -gt 1 ]; then echo failed; else echo "$fastest"; fi
}

ms_to_s() { if [ "$1" = failed ]; then echo failed; else awk -v ms="$1" 'BEGIN { printf "%.2f s", ms / 1000 }'; fi; }
ratio() {
  if [ "$1" = failed ] || [ "$2" = failed ]; then echo "-"; return; fi
  awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0) printf "%.2fx", b / a; else print "-" }'
}

echo "text: $text, $bytes bytes; $(date -u '+%Y-%m-%d %H:%M UTC'); $(nproc) CPUs" >&2
printf '| case | zorstr | zorstr --bytes | grep -E | grep -P | rg | zorstr vs grep -E | vs grep -P | vs rg |\n'
printf '|---|---|---|---|---|---|---|---|---|\n'

# name, zorstr/grep -P/rg pattern, grep -E pattern, extra option
while IFS='|' read -r name perl ere option; do
  z=$(best "zorstr $name" "$zorstr" grep -c $option -- "$perl" "$text")
  zb=$(best "zorstr --bytes $name" "$zorstr" grep --bytes -c $option -- "$perl" "$text")
  ge=$(LC_ALL=C best "grep -E $name" grep -E -c $option -- "$ere" "$text")
  gp=$(LC_ALL=C best "grep -P $name" grep -P -c $option -- "$perl" "$text")
  rg=$(best "rg $name" rg -c $option -- "$perl" "$text")
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$name" "$(ms_to_s "$z")" "$(ms_to_s "$zb")" \
    "$(ms_to_s "$ge")" "$(ms_to_s "$gp")" "$(ms_to_s "$rg")" "$(ratio "$z" "$ge")" "$(ratio "$z" "$gp")" "$(ratio "$z" "$rg")"
done <<'CASES'
literal `Sherlock Holmes`|Sherlock Holmes|Sherlock Holmes|
class `[a-z]+ing`|[a-z]+ing|[a-z]+ing|
case-insensitive `-i 'sherlock holmes'`|sherlock holmes|sherlock holmes|-i
e-mail `[\w\.+-]+@[\w\.-]+\.[\w\.-]+`|[\w\.+-]+@[\w\.-]+\.[\w\.-]+|[[:alnum:]_.+-]+@[[:alnum:]_.-]+\.[[:alnum:]_.-]+|
CASES

z=$(best "zorstr convert" sh -c "'$zorstr' convert --from utf8 --to utf16le '$text' > /dev/null")
ic=$(best "iconv" sh -c "iconv -f UTF-8 -t UTF-16LE '$text' > /dev/null")
printf '\n| conversion | zorstr | iconv | zorstr vs iconv |\n|---|---|---|---|\n'
printf '| UTF-8 to UTF-16LE | %s | %s | %s |\n' "$(ms_to_s "$z")" "$(ms_to_s "$ic")" "$(ratio "$z" "$ic")"
[ -s "$text.utf16le" ] || iconv -f UTF-8 -t UTF-16LE "$text" > "$text.utf16le"
z=$(best "zorstr convert back" sh -c "'$zorstr' convert --from utf16le --to utf8 '$text.utf16le' > /dev/null")
ic=$(best "iconv back" sh -c "iconv -f UTF-16LE -t UTF-8 '$text.utf16le' > /dev/null")
printf '| UTF-16LE to UTF-8 | %s | %s | %s |\n' "$(ms_to_s "$z")" "$(ms_to_s "$ic")" "$(ratio "$z" "$ic")"
