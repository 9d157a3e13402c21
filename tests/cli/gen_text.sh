#!/usr/bin/env bash
# Writes LINES lines of pseudo-random text to standard output: words of ASCII
# letters, digits, punctuation and two- to four-byte UTF-8 characters, lines of
# every length from empty to a few hundred bytes, some with leading and
# trailing blanks. The same SEED gives the same text on one machine.
#   gen_text.sh LINES SEED
set -euo pipefail
awk -v lines="$1" -v seed="$2" 'BEGIN {
  srand(seed)
  split("the fox Fox FOX quick brown jumps over lazy dog mail@example.com a.b@c.org 42 3.14 x_y " \
        "caf\303\251 na\303\257ve \342\202\254uro \360\237\230\200smile \316\261\316\262\316\263 " \
        "aaaa abab , ,, ;", words, " ")
  n = length(words)
  for (i = 0; i < lines; i++) {
    k = int(rand() * 24)
    line = (rand() < 0.1) ? "  " : ""
    for (j = 0; j < k; j++) line = line (j ? (rand() < 0.1 ? "\t" : " ") : "") words[1 + int(rand() * n)]
    if (rand() < 0.1) line = line " \t"
    print line
  }
}'
