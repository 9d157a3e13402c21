#!/usr/bin/env bash
# Writes the man page of a command from its Markdown page (docs/zorstr.md) to
# standard output, in roff with the man macros. It knows the few forms that
# page uses: "# name(section)", "##" sections, "###" subsections, paragraphs,
# tables of two columns, code blocks and `code` spans; anything else is text.
#   md_to_man.sh PAGE.md SOURCE [OUT]   (SOURCE: the package and version, for
#   the footer; OUT: the file to write instead of standard output)
set -euo pipefail
page=$1 source=${2:-}
if [ -n "${3:-}" ]; then exec > "$3"; fi
awk -v source="$source" '
# Roff escapes: a backslash prints as \e, a minus as \-, and a line must not
# start with a dot or an apostrophe.
function escape(text) {
  gsub(/\\/, "\\e", text)
  gsub(/-/, "\\-", text)
  return text
}
function line_start(text) {
  if (text ~ /^[.\047]/) text = "\\&" text
  return text
}
# `code` spans in bold (a span may go on to the next line); everything else
# as it stands.
function inline(text,    out, at) {
  text = escape(text)
  out = in_span ? "\\fB" : ""
  while ((at = index(text, "`")) > 0) {
    out = out substr(text, 1, at - 1) (in_span ? "\\fR" : "\\fB")
    in_span = !in_span
    text = substr(text, at + 1)
  }
  out = out text
  if (in_span) out = out "\\fR"
  return line_start(out)
}
BEGIN { in_code = 0; paragraph = 0; in_span = 0 }
in_code {
  if ($0 ~ /^```/) { print ".fi"; print ".RE"; in_code = 0; next }
  print line_start(escape($0))
  next
}
/^```/ { print ".PP"; print ".RS 4"; print ".nf"; in_code = 1; next }
/^# / {
  title = substr($0, 3)
  name = title; sub(/\(.*/, "", name)
  section = title; sub(/.*\(/, "", section); sub(/\).*/, "", section)
  printf ".TH %s %s \"\" \"%s\"\n", toupper(name), section, source
  next
}
/^## / { print ".SH " toupper(substr($0, 4)); paragraph = 0; in_span = 0; next }
/^### / { print ".SS " inline(substr($0, 5)); paragraph = 0; next }
/^\|---/ { next }
/^\| option \|/ { next }
/^\|/ {
  n = split($0, cell, /[ ]\|[ ]|^\|[ ]|[ ]\|$/)
  print ".TP"
  print inline(cell[2])
  print inline(cell[3])
  paragraph = 0
  next
}
/^$/ { paragraph = 1; next }
{
  if (paragraph) { print ".PP"; paragraph = 0 }
  print inline($0)
}
' "$page"
