#!/usr/bin/env bash
# Times zorstr grep against GNU grep (in the C locale, its fastest) and ripgrep
# (--no-unicode, whose \w is then ASCII as zorstr's is) on a fixed corpus of
# about 256 MiB built from text that Debian packages install (the licences of
# /usr/share/common-licenses, the wamerican word list and /usr/include
# headers, repeated), and with -r on the tree of /usr/include; and zorstr
# convert against iconv. Before any time is taken, every tool's output is
# compared byte for byte (sorted for -r, whose file order differs among
# tools); outputs go to files, never to /dev/null, where grep stops early.
# Times are medians of interleaved rounds (each round runs every tool once),
# pinned to the cores of ZORSTR_BENCH_CORES (default 9-12); zorstr runs as it
# comes (a thread per core for the corpus) and with -j1, on one thread as
# grep does.
# The corpus lives in build/bench-zorstr/ (never committed); not run by CI.
#   bash bench/zorstr/bench_zorstr.sh [ROUNDS]      (default 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build -j"$(nproc)" --target zorstr > /dev/null
zorstr=$PWD/build/cli/zorstr
rounds=${1:-5}
cores=${ZORSTR_BENCH_CORES:-9-12}
data=$PWD/build/bench-zorstr
mkdir -p "$data"
corpus=$data/corpus.txt
tree=/usr/include

if [ ! -s "$corpus" ]; then
  echo "building $corpus" >&2
  {
    find /usr/share/common-licenses -type f | LC_ALL=C sort | xargs cat
    cat /usr/share/dict/american-english
    find /usr/include -type f -name '*.h' | LC_ALL=C sort | xargs cat 2> /dev/null | head -c $((64 << 20)) || true
  } > "$data/base.txt"
  : > "$corpus"
  while [ "$(stat -c %s "$corpus")" -lt $((256 << 20)) ]; do cat "$data/base.txt" >> "$corpus"; done
  rm -f "$data/base.txt"
fi
bytes=$(stat -c %s "$corpus")
cat "$corpus" > /dev/null  # warm the page cache
find "$tree" -type f -exec cat {} + > /dev/null 2>&1 || true

pin() { taskset -c "$cores" "$@"; }

# run NAME COMMAND...: one timed run, output to $data/NAME.out; prints ms.
run() {
  local name=$1; shift
  local t0 t1
  t0=$(date +%s%N)
  "$@" > "$data/$name.out" 2> /dev/null || true
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}

median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0) printf "%.2fx", b / a; else print "-" }'; }
seconds() { awk -v ms="$1" 'BEGIN { printf "%.3f", ms / 1000 }'; }

echo "corpus: $corpus, $bytes bytes; tree: $tree; $(date -u '+%Y-%m-%d %H:%M UTC'); cores $cores; $rounds rounds" >&2
printf '| case | zorstr s | zorstr -j1 s | grep s | rg s | zorstr vs grep | zorstr vs rg | -j1 vs grep |\n'
printf '|---|---|---|---|---|---|---|---|\n'

# name ~ zorstr arguments ~ grep arguments ~ rg arguments, each list parted by
# ";" (the corpus, or the tree for -r, follows)
while IFS='~' read -r name zargs gargs rargs; do
  IFS=';' read -ra za <<< "$zargs"
  IFS=';' read -ra ga <<< "$gargs"
  IFS=';' read -ra ra <<< "$rargs"
  target=$corpus
  sorted=false
  case "${za[0]}" in -r*) target=$tree; sorted=true ;; esac
  zcmd=(pin "$zorstr" grep "${za[@]}" "$target")
  z1cmd=(pin "$zorstr" grep -j1 "${za[@]}" "$target")
  gcmd=(pin env LC_ALL=C grep "${ga[@]}" "$target")
  rcmd=(pin rg --no-unicode "${ra[@]}" "$target")
  run zorstr "${zcmd[@]}" > /dev/null; run grep "${gcmd[@]}" > /dev/null; run rg "${rcmd[@]}" > /dev/null
  if $sorted; then for t in zorstr grep rg; do LC_ALL=C sort -o "$data/$t.out" "$data/$t.out"; done; fi
  agree_grep=yes agree_rg=yes
  cmp -s "$data/zorstr.out" "$data/grep.out" || agree_grep=no
  cmp -s "$data/zorstr.out" "$data/rg.out" || agree_rg=no
  if [ $agree_grep = no ]; then echo "$name: zorstr and grep differ" >&2; diff "$data/grep.out" "$data/zorstr.out" | head -4 >&2 || true; fi
  if [ $agree_rg = no ]; then echo "$name: zorstr and rg differ" >&2; diff "$data/rg.out" "$data/zorstr.out" | head -4 >&2 || true; fi
  zt=() z1t=() gt=() rt=()
  for _ in $(seq "$rounds"); do
    zt+=("$(run zorstr "${zcmd[@]}")"); z1t+=("$(run zorstr1 "${z1cmd[@]}")")
    gt+=("$(run grep "${gcmd[@]}")"); rt+=("$(run rg "${rcmd[@]}")")
  done
  z=$(echo "${zt[*]}" | median); z1=$(echo "${z1t[*]}" | median)
  g=$(echo "${gt[*]}" | median); r=$(echo "${rt[*]}" | median)
  [ $agree_grep = yes ] && vg=$(ratio "$z" "$g") || vg="output differs"
  [ $agree_rg = yes ] && vr=$(ratio "$z" "$r") || vr="output differs"
  [ $agree_grep = yes ] && v1=$(ratio "$z1" "$g") || v1="output differs"
  printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$name" "$(seconds "$z")" "$(seconds "$z1")" "$(seconds "$g")" \
    "$(seconds "$r")" "$vg" "$vr" "$v1"
done <<'CASES'
rare literal `-c quixotic`~-c;quixotic~-c;quixotic~-c;quixotic
case-insensitive literal `-ci 'free software'`~-ci;free software~-ci;free software~-ci;free software
three words `-c 'errno|mutex|signal'`~-c;errno|mutex|signal~-cE;errno|mutex|signal~-c;errno|mutex|signal
e-mail `-c '\w+@\w+\.com'`~-c;\w+@\w+\.com~-cE;\w+@\w+\.com~-c;\w+@\w+\.com
URL `-o 'https?://[^ >)"]+'`~-o;https?://[^ >)"]+~-oE;https?://[^ >)"]+~-o;https?://[^ >)"]+
class `-c '[A-Z][a-z]+ing\b'`~-c;[A-Z][a-z]+ing\b~-cE;[A-Z][a-z]+ing\b~-c;[A-Z][a-z]+ing\b
date `-c '[0-9]{4}-[0-9]{2}-[0-9]{2}'`~-c;[0-9]{4}-[0-9]{2}-[0-9]{2}~-cE;[0-9]{4}-[0-9]{2}-[0-9]{2}~-c;[0-9]{4}-[0-9]{2}-[0-9]{2}
`-ci '[a-z]+tion\b'`~-ci;[a-z]+tion\b~-ciE;[a-z]+tion\b~-ci;[a-z]+tion\b
empty lines `-c '^$'`~-c;^$~-c;^$~-c;^$
`-vc e`~-vc;e~-vc;e~-vc;e
back-reference `-c '\b(\w+)\s+\1\b'`~-c;\b(\w+)\s+\1\b~-cP;\b(\w+)\s+\1\b~-cP;\b(\w+)\s+\1\b
`-r` over /usr/include `-rn 'static inline'`~-rn;static inline~-rn;static inline~-n;--no-ignore;--hidden;static inline
CASES
