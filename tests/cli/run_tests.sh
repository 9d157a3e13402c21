#!/usr/bin/env bash
# End-to-end tests of zorstr: the built binary runs on small fixtures and on
# generated text, and its output is compared with grep, iconv, tr, sed and awk
# where they agree on the meaning, and with fixed expectations otherwise.
# Small chunk sizes (ZORSTR_CHUNK_SIZE) make lines, matches, UTF-8 characters
# and surrogate pairs cross chunk boundaries.
#   run_tests.sh ZORSTR GROUP
set -uo pipefail
zorstr=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
group=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# same NAME FILE EXPECTED_FILE
same() {
  if ! cmp -s "$2" "$3"; then
    fail "$1"
    diff "$3" "$2" | head -8 | cut -c1-300 | cat -A >&2
  fi
}

# status NAME EXPECTED ACTUAL
status() { [ "$2" = "$3" ] || fail "$1: exit status $3, expected $2"; }

hex() { od -An -v -tx1 | tr -d ' \n'; }

chunk_sizes=(1 2 3 7 64 4096)

test_find() {
  bash "$here/gen_text.sh" 400 7 > text
  for cs in "${chunk_sizes[@]}"; do
    # grep -ob reports non-overlapping matches; these needles cannot overlap themselves.
    for needle in fox 'quick brown' é 😀smile; do
      ZORSTR_CHUNK_SIZE=$cs "$zorstr" find "$needle" text > got
      grep -obUa -- "$needle" text | cut -d: -f1 > want
      same "find '$needle' chunk $cs" got want
      ZORSTR_CHUNK_SIZE=$cs "$zorstr" find --rev "$needle" text > got
      tac want > want_rev
      same "find --rev '$needle' chunk $cs" got want_rev
      ZORSTR_CHUNK_SIZE=$cs "$zorstr" find --rev "$needle" < text > got  # a pipe is read whole
      same "find --rev '$needle' from a pipe, chunk $cs" got want_rev
    done
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" find --any 'xz,' text > got
    grep -obUa '[xz,]' text | cut -d: -f1 > want
    same "find --any chunk $cs" got want
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" find --any --rev 'xz,' text > got
    tac want > want_rev
    same "find --any --rev chunk $cs" got want_rev
  done

  # Overlapping occurrences are all reported; escapes; names; exit statuses.
  printf 'aaaa\tb\n' > small
  "$zorstr" find aa small > got; printf '0\n1\n2\n' > want; same "overlapping occurrences" got want
  ZORSTR_CHUNK_SIZE=1 "$zorstr" find --rev aa small > got; printf '2\n1\n0\n' > want; same "overlapping, backwards" got want
  "$zorstr" find '\tb\n' small > got; printf '4\n' > want; same "escaped needle" got want
  "$zorstr" find b small small > got; printf 'small:5\nsmall:5\n' > want; same "names with two files" got want
  "$zorstr" find -H b small > got; printf 'small:5\n' > want; same "-H" got want
  "$zorstr" find zzz small > got; status "nothing found" 1 $?
  [ -s got ] && fail "nothing found printed something"
}

test_convert() {
  bash "$here/gen_text.sh" 300 11 > text
  for cs in "${chunk_sizes[@]}"; do
    for enc in UTF-16LE UTF-16BE; do
      name=$(echo "$enc" | tr 'A-Z' 'a-z' | tr -d '-')
      iconv -f UTF-8 -t "$enc" text > want16
      ZORSTR_CHUNK_SIZE=$cs "$zorstr" convert --from utf8 --to "$name" text > got
      same "utf8 to $name, chunk $cs" got want16
      ZORSTR_CHUNK_SIZE=$cs "$zorstr" convert --from "$name" --to utf8 < want16 > got
      same "$name to utf8, chunk $cs" got text
    done
    iconv -f UTF-8 -t UTF-16BE text > want16
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" convert --from utf16le --to utf16be <(iconv -f UTF-8 -t UTF-16LE text) > got
    same "utf16le to utf16be, chunk $cs" got want16
  done

  # With --lenient, malformed input is carried through, also when it meets a
  # chunk boundary: input bytes, direction, expected output bytes.
  while read -r input from to expected; do
    for cs in 1 2 3 4096; do
      got=$(printf "$input" | ZORSTR_CHUNK_SIZE=$cs "$zorstr" convert --lenient --from "$from" --to "$to" | hex)
      [ "$got" = "$expected" ] || fail "convert $input $from->$to chunk $cs: $got, expected $expected"
    done
  done <<'CASES'
\xc0\x80 utf8 utf16le c0008000
\x80 utf8 utf16le 8000
\xff utf8 utf16be 00ff
\xed\xa0\x80 utf8 utf16le 00d8
\xe2\x82A utf8 utf16le e20082004100
\xf0\x9f\x98\x80 utf8 utf16be d83dde00
\x00\xde utf16le utf8 edb880
\x3d\xd8 utf16le utf8 eda0bd
\x3d\xd8\x41\x00 utf16le utf8 eda0bd41
\xd8\x3d\xde\x00 utf16be utf8 f09f9880
\x3d\xd8 utf16le utf16be d83d
CASES

  printf 'abc' | "$zorstr" convert --lenient --from utf16le --to utf8 > got 2> err
  status "odd UTF-16 byte count" 2 $?
  grep -q 'odd number of bytes' err || fail "odd UTF-16 byte count: message"
  printf 'a\xcc' | "$zorstr" convert --lenient --from utf8 --to utf8 | hex > got
  [ "$(cat got)" = "61cc" ] || fail "same encoding copies the bytes"

  # Without --lenient, malformed input stops the conversion as it stops
  # iconv: the same bytes before it, status 1, the same byte offset.
  while read -r input from to; do
    ifrom=$(echo "$from" | sed 's/utf8/UTF-8/; s/utf16le/UTF-16LE/; s/utf16be/UTF-16BE/')
    ito=$(echo "$to" | sed 's/utf8/UTF-8/; s/utf16le/UTF-16LE/; s/utf16be/UTF-16BE/')
    printf "$input" | iconv -f "$ifrom" -t "$ito" > want 2> wanterr; is=$?
    at=$(sed -n 's/.*at position \([0-9]*\).*/\1/p' wanterr)
    for cs in 1 3 4096; do
      printf "$input" | ZORSTR_CHUNK_SIZE=$cs "$zorstr" convert --from "$from" --to "$to" > got 2> err
      status "strict convert $input $from->$to chunk $cs" $is $?
      same "strict convert $input $from->$to chunk $cs" got want
      if [ -n "$at" ]; then
        grep -q "malformed input at byte $at " err || fail "strict convert $input: $(cat err), iconv: $(cat wanterr)"
      else
        grep -q "cut off by the end of the input" err || fail "strict convert $input: $(cat err), iconv: $(cat wanterr)"
      fi
    done
  done <<'CASES'
ab\xc0\x80cd utf8 utf16le
abc\x80 utf8 utf16be
ab\xed\xa0\x80 utf8 utf16le
ab\xf4\x90\x80\x80z utf8 utf16le
\xe2\x82A utf8 utf16le
caf\xc3\xa9\xff utf8 utf8
ab\xe2\x82 utf8 utf16le
a\0\x00\xdeb\0 utf16le utf8
a\0\x3d\xd8b\0 utf16le utf8
\0a\xd8\x3d utf16be utf8
a\0b utf16le utf8
a\0\x3d\xd8\x41\x00 utf16le utf16be
CASES

  # Byte-order marks: dropped from each input, written with --bom; several files.
  printf '\xef\xbb\xbfone\n' > bom1; printf 'two\n' > bom2
  "$zorstr" convert --from utf8 --to utf16le bom1 bom2 > got
  printf 'one\ntwo\n' | iconv -f UTF-8 -t UTF-16LE > want; same "convert drops a mark, joins files" got want
  "$zorstr" convert --bom --from utf8 --to utf16be bom1 bom2 > got
  printf '\xfe\xff' > want; printf 'one\ntwo\n' | iconv -f UTF-8 -t UTF-16BE >> want
  same "convert --bom" got want
  for cs in 1 2 4096; do
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" convert --from utf16be --to utf8 < got > back
    printf 'one\ntwo\n' > want; same "a UTF-16 mark is read and dropped, chunk $cs" back want
  done
  "$zorstr" convert --bom --from utf8 --to utf8 bom2 | hex > got
  [ "$(cat got)" = "efbbbf74776f0a" ] || fail "convert --bom to utf8: $(cat got)"
}

test_hash() {
  # Known values of a, b, c for every kind and unit width.
  while read -r kind units input expected; do
    got=$(printf "$input" | "$zorstr" hash --kind "$kind" --units "$units")
    [ "$got" = "$expected  -" ] || fail "hash $kind/$units of $input: '$got', expected '$expected  -'"
  done <<'CASES'
shift 8 abc 00000123
sj2 8 abc 00017862
mscs 8 abc 0b873285
shift 16 a\0b\0c\0 00000123
sj2 16 a\0b\0c\0 00017862
mscs 16 a\0b\0c\0 0b873285
mscs 8 ab\0c 00596e26
sj2 8 ab\0c 002d8844
shift 16 \xff\xff\x01\x00 0001ffff
mscs 16 \x00\x01\x00\x00a\0 0002b4a5
shift 8 \0 00000000
CASES
  : > empty
  [ "$("$zorstr" hash --kind mscs empty)" = "00001505  empty" ] || fail "hash of an empty file"

  # Hashes put together chunk by chunk equal the hash of the whole input in one call.
  bash "$here/gen_text.sh" 200 3 > text
  [ $(( $(wc -c < text) % 2 )) = 1 ] && printf 'x' >> text  # whole 16-bit units
  for kind in shift sj2 mscs; do
    for units in 8 16; do
      "$zorstr" hash --kind $kind --units $units text > whole
      for cs in 1 2 3 31 32 33 100; do
        ZORSTR_CHUNK_SIZE=$cs "$zorstr" hash --kind $kind --units $units text > got
        same "hash $kind/$units in chunks of $cs" got whole
      done
    done
  done
  "$zorstr" hash text text > got
  [ "$(cut -d' ' -f1 got | uniq | wc -l)" = 1 ] && [ "$(wc -l < got)" = 2 ] || fail "hash of two files"
  printf 'abc' | "$zorstr" hash --units 16 > got 2> err
  status "odd byte count for 16-bit units" 2 $?
}

test_edit() {
  bash "$here/gen_text.sh" 300 5 > text
  printf 'no newline, at the end,' >> text
  for cs in "${chunk_sizes[@]}"; do
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" case --upper text > got
    tr 'a-z' 'A-Z' < text > want; same "case --upper chunk $cs" got want
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" case --lower < text > got
    tr 'A-Z' 'a-z' < text > want; same "case --lower chunk $cs" got want

    ZORSTR_CHUNK_SIZE=$cs "$zorstr" trim --set ' \t' text > got
    sed 's/^[ \t]*//; s/[ \t]*$//' text > want; same "trim chunk $cs" got want
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" trim --start --set ' \t' text > got
    sed 's/^[ \t]*//' text > want; same "trim --start chunk $cs" got want
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" trim --end --set ' \t' text > got
    sed 's/[ \t]*$//' text > want; same "trim --end chunk $cs" got want

    ZORSTR_CHUNK_SIZE=$cs "$zorstr" split --delim , text > got
    # Pieces as the library cuts them: a delimiter at the end of a line ends
    # the last piece, an empty line has none.
    awk '{ n = split($0, piece, ","); if ($0 ~ /,$/) n--; for (i = 1; i <= n; i++) print piece[i] }' text > want
    same "split chunk $cs" got want
  done
  printf 'xxaxbxx\n' | "$zorstr" trim --set x > got; printf 'axb\n' > want; same "trim a set of one byte" got want
  printf 'a\tb\n' | "$zorstr" split --delim '\t' > got; printf 'a\nb\n' > want; same "escaped delimiter" got want
}

test_errors() {
  "$zorstr" hash no-such-file > got 2> err; status "missing file" 2 $?
  printf 'zorstr: no-such-file: No such file or directory\n' > want; same "missing file message" err want
  "$zorstr" find x . > got 2> err; status "directory" 2 $?
  printf 'zorstr: .: Is a directory\n' > want; same "directory message" err want

  "$zorstr" grep 'a**' /dev/null > got 2> err; status "bad pattern" 2 $?
  printf 'zorstr: bad pattern: a quantifier cannot follow another: there are no possessive quantifiers (a*+); a once-only group (?>a*) does their work\n  a**\n    ^\n' > want
  same "bad pattern caret" err want
  "$zorstr" replace '(ab' x /dev/null > got 2> err; status "unclosed group" 2 $?
  printf 'zorstr: bad pattern: missing )\n  (ab\n     ^\n' > want
  same "unclosed group caret" err want
  # The message in words, with a hint for syntax the library does not have.
  while IFS='|' read -r pattern words; do
    "$zorstr" grep -e "$pattern" /dev/null > got 2> err; status "bad pattern '$pattern'" 2 $?
    head -1 err | grep -qF "bad pattern: $words" || fail "bad pattern '$pattern': $(head -1 err)"
  done <<'CASES'
*a|nothing to repeat
x{3,2}|repeat bounds out of range
a++|a quantifier cannot follow another: there are no possessive quantifiers
(*FAIL)|backtracking verbs such as (*FAIL) are not supported
(?<year>\d+)|named groups are not supported
(?P<n>a)|named groups are not supported
(?R)|recursion and subroutine calls are not supported
a(?1)|recursion and subroutine calls are not supported
ab\Kc|\K (keep out) is not supported
a)|unmatched )
[ab|missing ] of a bracket class
(?<=a+)b|a lookbehind must have a fixed length
(a)\2|a back-reference to a group that the pattern does not have
CASES
  printf 'K\\K\n' > k
  "$zorstr" grep -c '\Q\K\E|\\K' k > got; printf '1\n' > want; same "a quoted or escaped \\K is no keep-out" got want

  # Bad command lines: one line on standard error, status 2, nothing on standard output.
  for args in "grep --frobnicate x" "grep -Z x" "grep -m" "grep -m x y" "grep --color=sometimes x" \
              "convert --from utf8" "convert --from latin1 --to utf8" "convert --bom x" "hash --kind md5" "hash --units 32" \
              "case" "case --upper --lower" "split --delim ab" "find" "trim --start --end" "frobnicate" \
              "replace x" "version extra" "debug-pattern" "debug-pattern a b"; do
    # shellcheck disable=SC2086
    "$zorstr" $args > got 2> err < /dev/null
    status "'$args'" 2 $?
    [ -s got ] && fail "'$args' wrote to standard output"
    [ "$(wc -l < err)" = 1 ] || fail "'$args': expected one error line, got: $(cat err)"
  done

  for command in grep replace find convert hash case trim split version debug-pattern; do
    "$zorstr" $command --help > got 2> err; status "$command --help" 0 $?
    grep -q "^Usage: zorstr $command" got || fail "$command --help text"
    [ -s err ] && fail "$command --help wrote to standard error"
  done
  "$zorstr" --help > got; status "--help" 0 $?
  grep -q '^Usage: zorstr COMMAND' got || fail "--help text"
  "$zorstr" version > got; status version 0 $?
  grep -q '^zorstr ' got && grep -q 'zorCH' got || fail "version text"
}

# The documentation keeps up with the tool: every long option of grep's help
# is in the manual page's source and in the bash completion, which completes.
test_docs() {
  source_dir=$here/../..
  "$zorstr" grep --help | grep -o -- '--[a-z][a-z0-9-]*' | sort -u > options
  [ "$(wc -l < options)" -gt 30 ] || fail "grep --help lists $(wc -l < options) long options"
  while read -r option; do
    grep -qF -- "\`$option" "$source_dir/docs/zorstr.md" || fail "docs/zorstr.md lacks $option"
    grep -qE -- "(^|[ \"])$option(=| |\"|$)" "$source_dir/cli/zorstr.bash" || fail "the completion lacks $option"
  done < options
  # shellcheck disable=SC1091
  source "$source_dir/cli/zorstr.bash"
  complete_words() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=(); _zorstr; echo "${COMPREPLY[*]}"; }
  [ "$(complete_words zorstr gr)" = grep ] || fail "completion of a command: $(complete_words zorstr gr)"
  [ "$(complete_words zorstr convert --from utf16)" = "utf16le utf16be" ] || fail "completion of an encoding"
  [ "$(complete_words zorstr grep --binary-files=w)" = "--binary-files=without-match" ] ||
    fail "completion of --binary-files: $(complete_words zorstr grep --binary-files=w)"
  [ "$(complete_words zorstr grep --line-b)" = "--line-buffered" ] || fail "completion of a grep option"
  bash "$source_dir/tools/md_to_man.sh" "$source_dir/docs/zorstr.md" "zorCH test" > zorstr.1
  if command -v groff > /dev/null; then
    groff -man -Tascii -P-cbou -ww zorstr.1 > man.txt 2> warnings
    [ -s warnings ] && fail "man page warnings: $(head -3 warnings)"
    grep -q -- '--exclude-dir=GLOB' man.txt || fail "the man page lacks the grep options"
    grep -q '`' man.txt && fail "the man page shows a backtick: $(grep -m1 '`' man.txt)"
  fi
}

test_progress() {
  # Standard error is a terminal only under script(1).
  truncate -s 65M big
  printf 'small\n' > small
  script -qec "'$zorstr' hash big" /dev/null > tty_out
  grep -q '100% big' tty_out || fail "no progress bar for a large file on a terminal"
  grep -q '^[0-9a-f]\{8\}  big' <(tr '\r' '\n' < tty_out | sed 's/\x1b\[K//g') || fail "hash under the bar"
  script -qec "'$zorstr' hash small" /dev/null > tty_out
  grep -q '%' tty_out && fail "progress bar for a small file"
  "$zorstr" hash big > got 2> err
  [ -s err ] && fail "progress bar when standard error is not a terminal"
  script -qec "cat big | '$zorstr' hash" /dev/null > tty_out
  grep -q '%' tty_out && fail "progress bar for a pipe, whose size is unknown"
}

# Patterns whose syntax and meaning agree in zorstr and grep -P, and (the
# first group) in grep -E too.
common_patterns=(fox 'quick brown' '[0-9]+' '^the' 'fox$' '[a-z]+@[a-z]+\.(com|org)' 'a*' '(ab)+' 'é'
                 'FOX|dog' '[[:upper:]][a-z]+' ',,')
perl_patterns=('\bfox\b' '\s+$' '[^,]*,' 'fox\s+the' '\d+\.\d+' '(\w)\1' 'x\s*' 'fox(?= )' '(?<!o)x'
               '\Athe' 'dog\z' '^\s*$' '(?i)quick' 'o{2,}' '[^a-z ]+')

# zorstr grep --bytes against grep -P on the file text, output and status
# (arguments: chunk size, options, pattern).
same_as_grep_p() {
  local cs=$1 options=$2 pattern=$3 zs gs
  # shellcheck disable=SC2086
  ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep --bytes $options -- "$pattern" text > got
  zs=$?
  # shellcheck disable=SC2086
  grep -P $options -- "$pattern" text > want
  gs=$?
  same "grep $options '$pattern' chunk $cs" got want
  status "grep $options '$pattern' chunk $cs" $gs $zs
}

test_grep() {
  bash "$here/gen_text.sh" 300 13 > text
  printf '\n\n  \nfox\nthe end' >> text  # blank lines, then a last line without a line feed
  # Options that change what is printed; all are compared on every pattern
  # with a large chunk, a few with chunks small enough to cut lines and matches.
  all_options=("" "-i" "-v" "-c" "-o" "-n" "-on" "-vn" "-m 3" "-c -m 5" "-c -m 0" "-vc" "-l" "-H" "-io")
  for cs in 1 5 200 65536; do
    option_sets=("${all_options[@]}")
    [ "$cs" = 1 ] && option_sets=("-n" "-c")
    [ "$cs" = 5 ] && option_sets=("" "-vn" "-o")
    for pattern in "${common_patterns[@]}" "${perl_patterns[@]}"; do
      for options in "${option_sets[@]}"; do
        same_as_grep_p "$cs" "$options" "$pattern"
      done
    done
    [ "$cs" = 1 ] || continue
    for pattern in "${common_patterns[@]}"; do
      ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep --bytes -n -- "$pattern" text > got
      grep -E -n -- "$pattern" text > want
      same "grep -n '$pattern' against grep -E" got want
    done
  done

  # UTF-8 subjects: . and classes take whole characters.
  for pattern in 'caf.\b' '^.{3} ' '[^ ]€' '.smile'; do
    "$zorstr" grep -o -- "$pattern" text > got
    LC_ALL=C.UTF-8 grep -oP -- "$pattern" text > want
    same "grep -o '$pattern' on UTF-8" got want
  done

  # Ignoring case, letters beyond ASCII match their other case, with small chunks too.
  printf 'Émile\nemile\nFrère ÉMILE\n' > names
  for cs in 1 4096; do
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep -i émile names > got
    printf 'Émile\nFrère ÉMILE\n' > want
    same "grep -i émile chunk $cs" got want
  done

  # Colours, as grep shows them.
  for options in "" "-n" "-o" "-c" "-l" "-H -n" "-v"; do
    # shellcheck disable=SC2086
    "$zorstr" grep --color=always $options 'fox|dog' text text > got
    # shellcheck disable=SC2086
    grep --color=always -P $options 'fox|dog' text text > want
    same "grep --color=always $options" got want
  done
  "$zorstr" grep --color=auto fox text | grep -q $'\033' && fail "--color=auto coloured a pipe"

  # Several files, directories, threads.
  mkdir -p tree/sub tree/other
  bash "$here/gen_text.sh" 50 1 > tree/a
  bash "$here/gen_text.sh" 50 2 > tree/sub/b
  bash "$here/gen_text.sh" 50 3 > tree/other/c
  "$zorstr" grep -r fox tree | sort > got
  grep -r fox tree | sort > want
  same "grep -r" got want
  (cd tree && "$zorstr" grep -rc fox | sort) > got
  (cd tree && grep -rc fox | sort) > want
  same "grep -r without operands" got want
  "$zorstr" grep -n fox tree/a tree/sub/b tree/other/c > want
  for jobs in 2 3 8; do
    "$zorstr" grep -j $jobs -n fox tree/a tree/sub/b tree/other/c > got
    same "grep -j $jobs keeps the file order" got want
  done
  "$zorstr" grep fox tree > got 2> err; status "directory without -r" 2 $?
  "$zorstr" grep fox text no-such-file > got 2> err; status "a missing file among others" 2 $?
  grep fox text > want; same "the other files are still searched" got <(sed 's/^/text:/' want)
  "$zorstr" grep -q fox text no-such-file 2> err; status "-q with a match and an error" 0 $?
  "$zorstr" grep zebra text; status "no match" 1 $?
  printf '' | "$zorstr" grep -c x > got; status "empty input" 1 $?
  printf '0\n' > want; same "count of empty input" got want

  # Long lines: a class repeat nests one level per character, which the big
  # stack and the default match limit absorb.
  { printf 'short fox\n'; head -c 200000 /dev/zero | tr '\0' 'a'; printf 'b\nlast fox\n'; } > long
  ZORSTR_CHUNK_SIZE=4096 "$zorstr" grep -c '[a-z]+b' long > got; printf '1\n' > want
  same "a line of 200000 class characters" got want
  "$zorstr" grep -n --match-limit 1000 '[a-z]+b|fox' long > got 2> err
  status "a line beyond the match limit" 2 $?
  printf '1:short fox\n3:last fox\n' > want; same "the lines around the one beyond the limit" got want
  grep -q '^zorstr: long:2: .*match limit' err || fail "the line beyond the limit is named: $(cat err)"
}

# grep's everyday flags against GNU grep on the same text, with chunks small
# enough that context and line numbers cross block boundaries.
test_flags() {
  bash "$here/gen_text.sh" 400 29 > text
  printf '\n\nfox\nthe end' >> text
  # options; patterns (the same meaning in zorstr and grep -P)
  while IFS=';' read -r options patterns; do
    for cs in 1 7 300 65536; do
      for pattern in $patterns; do
        same_as_grep_p "$cs" "$options" "$pattern"
      done
    done
  done <<'CASES'
-w;fox the a x_y [a-z]+ \d+ o\w* ,
-wi -o;fox the [a-z]+ \d+ x
-x;fox the\send \s* .*
-xvc;fox .*[a-z]
-b -n;smile x_y
-bo;o[a-z] \d+
-A2;x_y smile 3\.14\s+ zzz
-B3 -n;x_y smile
-C1 -n;x_y smile ^$ the\send
-nC2 -v;[^,]
-c -C2;x_y
-m2 -A3 -n;x_y the
-m1 -B2;smile
-oC1 -n;x_y
-A1 -B4 -b;lazy\sdog
-L;fox zzz
-l -v;.
CASES

  # Context over several files: "--" parts the groups of different files too,
  # whichever thread searched them.
  head -40 text > a; tail -40 text > b
  for jobs in 1 4; do
    "$zorstr" grep -j $jobs -C1 -n x_y a b text > got; grep -C1 -n x_y a b text > want
    same "context over files, -j $jobs" got want
  done

  # -F: every byte stands for itself; -e and -f give several patterns, and
  # a pattern with a line feed in it is two.
  printf 'a.c abc\n3.14 3x14\n(x \\E a\\Eb\n[z] z\n' > fixed
  for pattern in 'a.c' '3.14' '(x' '\E' 'a\Eb' '[z]' 'x \'; do
    "$zorstr" grep -F -o -- "$pattern" fixed > got; grep -F -o -- "$pattern" fixed > want
    same "grep -F '$pattern'" got want
  done
  "$zorstr" grep -Fx '[z] z' fixed > got; grep -Fx '[z] z' fixed > want; same "grep -Fx" got want
  "$zorstr" grep -Fiw 'ABC' fixed > got; grep -Fiw 'ABC' fixed > want; same "grep -Fiw" got want
  "$zorstr" grep -n -e x_y -e smile -e '^$' text > got; grep -n -E -e x_y -e smile -e '^$' text > want
  same "grep -e -e -e" got want
  "$zorstr" grep -c $'x_y\nsmile' text > got; grep -c $'x_y\nsmile' text > want
  same "a pattern with a line feed is two" got want
  printf 'x_y\n(?i)LAZY\n\\d{3}\n' > patterns
  "$zorstr" grep -n -f patterns text > got; grep -n -P '(?:x_y)|(?:(?i)LAZY)|(?:\d{3})' text > want
  same "grep -f" got want
  "$zorstr" grep -wo -e fox -e the -f patterns text > got
  grep -woP '(?:fox)|(?:the)|(?:x_y)|(?:(?i)LAZY)|(?:\d{3})' text > want
  same "grep -wo -e -f" got want
  "$zorstr" grep -f /dev/null text > got; status "an empty pattern file matches nothing" 1 $?
  "$zorstr" grep -vc -f /dev/null text > got; grep -vc -f /dev/null text > want; same "grep -v -f /dev/null" got want
  "$zorstr" grep -c -e '' text > got; grep -c -e '' text > want; same "an empty pattern matches every line" got want
  "$zorstr" grep -f no-such-file text > got 2> err; status "a missing pattern file" 2 $?

  # -z: records end with a zero byte; ^ and $ are the record's edges.
  printf 'a fox\nthe end\0b\nfox\0\0fox' > records
  for options in "" "-c" "-o" "-n" "-v" "-b"; do
    for pattern in fox '^b' 'end$' '^fox'; do
      # shellcheck disable=SC2086
      ZORSTR_CHUNK_SIZE=3 "$zorstr" grep -z $options -- "$pattern" records > got
      # shellcheck disable=SC2086
      grep -zP $options -- "$pattern" records > want
      same "grep -z $options '$pattern'" got want
    done
  done

  # Files: globs, hidden entries, symbolic links.
  mkdir -p tree/sub tree/.hidden tree/skip
  for f in tree/a.txt tree/b.log tree/sub/c.txt tree/.hidden/d.txt tree/skip/e.txt tree/.f.txt; do
    printf 'fox in %s\n' "$f" > "$f"
  done
  ln -s ../a.txt tree/sub/link.txt
  ln -s ../sub tree/skip/dirlink
  ln -s .. tree/sub/up
  for options in "-r" "-R" "-r --include=*.txt" "-r --exclude=*.txt" "-r --exclude-dir=sub" \
                 "-r --exclude-dir=skip --include=*.txt" "-rl --exclude-dir=.hidden" "-rc --exclude=c*"; do
    # shellcheck disable=SC2086
    "$zorstr" grep $options fox tree 2> err | sort > got
    # shellcheck disable=SC2086
    grep $options fox tree 2> /dev/null | sort > want
    same "grep $options" got want
  done
  "$zorstr" grep --exclude='*.log' -H fox tree/a.txt tree/b.log > got; grep --exclude='*.log' -H fox tree/a.txt tree/b.log > want
  same "--exclude on operands" got want

  # Missing files: -s says nothing, the status stays 2; -L, -V.
  "$zorstr" grep -s fox text no-such-file > got 2> err; status "-s with a missing file" 2 $?
  [ -s err ] && fail "-s printed: $(cat err)"
  "$zorstr" grep -L zebra text a > got; status "-L listing every file" 1 $?
  printf 'text\na\n' > want; same "-L" got want
  "$zorstr" grep -V > got; status "-V" 0 $?
  grep -q '^zorstr grep ' got || fail "-V text"
}

# A large file is searched by several threads at once: the output is the
# one thread's, whatever the chunk size (the block boundaries move), for
# line numbers, offsets, counts, colours, -z records, and binary files whose
# zero byte comes late.
test_threads() {
  bash "$here/gen_text.sh" 3000 37 > big
  printf 'fox without a line feed' >> big
  { head -c 20000 big; printf '\0 fox\n'; tail -c 20000 big; } > latebin
  tr '\n' '\0' < big > records
  for options in "" "-n" "-c" "-v -n" "-o -b" "-in --color=always" "-x -c" "-w -n" "-c -v" "-L" "-m 5 -n" "-C1 -n"; do
    for file in big latebin; do
      for cs in 7 333 65536; do
        # shellcheck disable=SC2086
        ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep -j 1 $options -- 'fox|^$|quick brown' $file > want 2> wanterr
        ws=$?
        # shellcheck disable=SC2086
        ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep -j 4 $options -- 'fox|^$|quick brown' $file > got 2> err
        status "-j 4 $options on $file, chunk $cs" $ws $?
        same "-j 4 $options on $file, chunk $cs" got want
        same "-j 4 $options on $file, chunk $cs, standard error" err wanterr
      done
    done
  done
  for cs in 5 4096; do
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep -j 4 -z -n fox records > got
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep -j 1 -z -n fox records > want
    same "-j 4 -z, chunk $cs" got want
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep -j 4 -n -I fox latebin > got
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep -j 1 -n -I fox latebin > want
    same "-j 4 -I with a late zero byte, chunk $cs" got want
  done
  # Lines longer than a chunk, and longer than what a thread keeps room for.
  { head -c 30000 big; head -c 200000 /dev/zero | tr '\0' 'x'; printf ' fox\n'; tail -c 30000 big; } > longline
  for cs in 4096 100000; do
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep -j 4 -n -b 'fox|x{5}' longline | cut -c1-100 > got
    ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep -j 1 -n -b 'fox|x{5}' longline | cut -c1-100 > want
    same "-j 4 with a long line, chunk $cs" got want
  done
  ZORSTR_CHUNK_SIZE=1000 "$zorstr" grep -j 4 -n fox big > got
  grep -n fox big > want; same "-j 4 against grep" got want
}

# GNU grep says that a binary file matches on standard error, as
# "grep: NAME: binary file matches"; zorstr prints "Binary file NAME matches"
# on standard output where the lines would have gone. This moves grep's line
# (arguments: grep's output and error files) and renames grep's other errors.
binary_line_to_output() {
  sed -n 's/^grep: \(.*\): binary file matches$/Binary file \1 matches/p' "$2" >> "$1"
  sed -i -e '/^grep: .*: binary file matches$/d' -e 's/^grep: /zorstr: /' "$2"
}

# Binary files: a zero byte in the first chunk.
test_binary() {
  printf 'fox one\n\0\nfox two\nthree\n' > bin
  printf 'fox\n' > plain
  for options in "" "-c" "-n" "-o" "-l" "-q" "-a" "-an" "--binary-files=text" "-I" "--binary-files=without-match" \
                 "-c -a" "-A1"; do
    for file in bin plain; do
      # shellcheck disable=SC2086
      ZORSTR_CHUNK_SIZE=5 "$zorstr" grep $options fox $file > got 2> err
      zs=$?
      # shellcheck disable=SC2086
      grep $options fox $file > want 2> wanterr
      gs=$?
      binary_line_to_output want wanterr
      same "binary: grep $options on $file" got want
      status "binary: grep $options on $file" $gs $zs
      same "binary: grep $options on $file, standard error" err wanterr
    done
  done
  "$zorstr" grep fox bin plain > got 2> err
  printf 'Binary file bin matches\nplain:fox\n' > want
  same "binary among text files" got want
  [ -s err ] && fail "binary among text files: standard error $(cat err)"
  "$zorstr" grep -c fox -I bin plain > got; grep -c fox -I bin plain > want
  same "-I counts nothing in a binary file" got want
  "$zorstr" grep -v zebra bin 2> /dev/null | od -c | grep -q '\\0' && fail "a zero byte reached the output"
}

# A pipe is searched as its lines arrive: the writer sends the second line
# only once the first has come out.
test_stream() {
  mkfifo pipe
  for options in "--line-buffered" "--line-buffered -n" "--line-buffered -c"; do
    : > out
    # shellcheck disable=SC2086
    "$zorstr" grep $options ERROR < pipe > out &
    reader=$!
    waits=100
    case "$options" in *-c*) waits=0 ;; esac  # a count is written only at the end
    {
      printf 'ERROR one\nok\n'
      for _ in $(seq $waits); do [ -s out ] && break; sleep 0.1; done
      printf 'ERROR two\n'
    } > pipe
    wait $reader
    case "$options" in
      *-c*) printf '2\n' > want ;;  # a count comes at the end
      *-n*) printf '1:ERROR one\n3:ERROR two\n' > want ;;
      *) printf 'ERROR one\nERROR two\n' > want ;;
    esac
    same "grep $options from a pipe" out want
  done
  # Without the first line printed at once, the writer above gives up after
  # 10 s; time that here: the whole exchange must take far less.
  start=$(date +%s)
  "$zorstr" grep --line-buffered ERROR < pipe > out &
  reader=$!
  { printf 'ERROR one\n'; for _ in $(seq 100); do [ -s out ] && break; sleep 0.1; done; printf 'ERROR two\n'; } > pipe
  wait $reader
  [ $(( $(date +%s) - start )) -lt 8 ] || fail "the first line waited for the end of the pipe"
}

# Long lines: a search whose work grows with the line finds its match on a
# line of megabytes; a search beyond the work budget is named and skipped.
test_longlines() {
  { printf 'short\n'; base64 -w0 < /dev/urandom | tr -dc 'a-z' | head -c 3000000; printf 'b\nlast\n'; } > long
  "$zorstr" grep -c '[a-z]+b' long > got; printf '1\n' > want; same "[a-z]+b on a 3 MB line" got want
  "$zorstr" grep -o '[a-z]+b' long | wc -c > got; grep -oE '[a-z]+b' long | wc -c > want
  same "-o [a-z]+b on a 3 MB line" got want
  "$zorstr" grep -n '(a|b)+$' long | cut -c1-2 > got; printf '2:\n' > want; same "(a|b)+\$ on a 3 MB line" got want
  "$zorstr" replace '[a-z]+b$' X long > got; printf 'short\nX\nlast\n' > want; same "replace on a 3 MB line" got want
  # Backtracking without end: the work budget ends it, and the line is named.
  { printf 'fox\n'; head -c 5000 /dev/zero | tr '\0' 'a'; printf '\nfox\n'; } > hard
  "$zorstr" grep -n '(a|aa)+b|fox' hard > got 2> err; status "a search beyond the work budget" 2 $?
  printf '1:fox\n3:fox\n' > want; same "the lines around the one beyond the budget" got want
  grep -q '^zorstr: hard:2: .*work budget' err || fail "the line beyond the budget is named: $(cat err)"
}

# Ignoring case, non-ASCII letters of UTF-8 text match either case, as in
# grep and sed in a UTF-8 locale.
test_ignorecase() {
  printf 'Émile Zola\nemile\nÉMILE\nélan ÉLAN\nSTRASSE\nÀ la carte, à LA CARTE\nçà et là\n' > names
  bash "$here/gen_text.sh" 200 31 >> names
  for pattern in émile 'ÉLAN' 'à la' 'ÇÀ' 'Émile|élan' 'NAÏVE' 'ÉMILE Z'; do
    for options in "-i" "-io" "-ic" "-in -v"; do
      for cs in 3 65536; do
        # shellcheck disable=SC2086
        ZORSTR_CHUNK_SIZE=$cs "$zorstr" grep $options -- "$pattern" names > got
        # shellcheck disable=SC2086
        LC_ALL=C.UTF-8 grep -P $options -- "$pattern" names > want
        same "grep $options '$pattern' chunk $cs" got want
      done
    done
    "$zorstr" replace -g -i -- "$pattern" '<$&>' names > got
    LC_ALL=C.UTF-8 sed -E "s/$pattern/<&>/gI" names > want
    same "replace -g -i '$pattern'" got want
  done
}

test_replace() {
  bash "$here/gen_text.sh" 400 17 > text
  printf 'fox at the end' >> text
  # pattern, zorstr format, sed format
  while IFS=' ' read -r pattern format sedformat; do
    for cs in 1 7 65536; do
      for global in "" -g; do
        ZORSTR_CHUNK_SIZE=$cs "$zorstr" replace --bytes $global -- "$pattern" "$format" text > got
        sed -E "s/$pattern/$sedformat/${global:+g}" text > want
        same "replace $global '$pattern' '$format' chunk $cs" got want
      done
    done
  done <<'CASES'
fox cat cat
([a-z]+)@([a-z]+)\.(com|org) $2_at_$1($3) \2_at_\1(\3)
[0-9]+ <$&> <&>
^ > >
$ ; ;
(a)(b)?(x)? [$1$2$3] [\1\2\3]
é e e
CASES
  "$zorstr" replace -i FOX cat text > got
  sed 's/fox/cat/I' text > want
  same "replace -i" got want

  printf 'abc\n\nxx\n' > small
  "$zorstr" replace -g 'x*' - small > got; printf -- '-a-b-c-\n-\n--\n' > want
  same "replace -g empty matches" got want
  "$zorstr" replace '^$' 'empty line' small > got; printf 'abc\nempty line\nxx\n' > want
  same "replace an empty line" got want
  # A backslash is dropped and the byte after it read as usual: \$1 is still
  # group 1, and a second backslash is dropped too.
  "$zorstr" replace '(b)' '<\$1>\\' small > got; printf 'a<b>c\n\nxx\n' > want
  same "replace format escapes" got want
  { printf 'ab\n'; head -c 50000 /dev/zero | tr '\0' 'a'; printf 'b\nab\n'; } > long
  "$zorstr" replace --match-limit 1000 '[a-z]+b' X long > got 2> err; status "replace beyond the match limit" 2 $?
  { printf 'X\n'; head -c 50000 /dev/zero | tr '\0' 'a'; printf 'b\nX\n'; } > want
  same "the line beyond the limit is copied unchanged" got want
  grep -q '^zorstr: long:2: .*match limit' err || fail "replace names the line beyond the limit: $(cat err)"
  # Exit status 0 whenever the input was copied, as sed's.
  "$zorstr" replace zebra x small > got; zs=$?; sed 's/zebra/x/' small > /dev/null
  status "replace without a match" $? $zs
  same "replace without a match copies the text" got small
  "$zorstr" replace b x small > got; status "replace with a match" 0 $?
  # A reference to a group the pattern lacks is refused before any output.
  for args in "(b) [\$10]" "b \$1" "(a)(b) \$3"; do
    # shellcheck disable=SC2086
    "$zorstr" replace $args small > got 2> err; status "replace $args" 2 $?
    [ -s got ] && fail "replace $args wrote output"
    grep -q 'the format refers to group' err || fail "replace $args: $(cat err)"
  done
  "$zorstr" replace '(a)(b)?' '$2$1' small > got; sed -E 's/(a)(b)?/\2\1/' small > want
  same "a reference to a group that took no part gives nothing" got want
  "$zorstr" replace a '$x' small > got 2> err; status "bad format" 2 $?
  grep -q StatusBadReference err || fail "bad format names the status"
}

test_debug() {
  # The program as the library compiled it: header fields, then the instructions.
  "$zorstr" debug-pattern 'a(b|cd)*e' > got; status "debug-pattern" 0 $?
  cat > want <<'END'
program: 8 instructions, captures 1, options -
required literal: instruction 7
literal prefix: none
   0 OpByte 'a'
   1 OpCaptureGroup group=1 body=3 capture=1
   2   OpByte 'b'
   3   OpAltEnd group=1 options=-
   4   OpString length=2 "cd"
   5 OpGroupEnd group=1 options=-
   6 OpGreedyQuant min=0 max=unbounded
   7 OpByte 'e' options=-
END
  same "debug-pattern program" got want
  # The option flags reach the compiler; the prefix kinds show.
  "$zorstr" debug-pattern -i --multiline --dotall -g 'abc' > got
  printf 'program: 1 instruction, captures 0, options smig\nrequired literal: instruction 0\nliteral prefix: a mandatory literal at instruction 0\n   0 OpString length=3 options=smig "abc"\n' > want
  same "debug-pattern with options" got want
  "$zorstr" debug-pattern --extended 'ab | c' | grep -q '^literal prefix: an alternation of literals$' ||
    fail "debug-pattern alternation of literals"
  # A pattern error is shown as by grep, with nothing on standard output.
  "$zorstr" debug-pattern '(ab' > got 2> err; status "debug-pattern of a bad pattern" 2 $?
  [ -s got ] && fail "debug-pattern of a bad pattern wrote to standard output"
  printf 'zorstr: bad pattern: missing )\n  (ab\n     ^\n' > want
  same "debug-pattern caret" err want
}

"test_$group"
if [ "$failures" -gt 0 ]; then
  echo "$group: $failures failure(s)" >&2
  exit 1
fi
