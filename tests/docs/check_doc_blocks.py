#!/usr/bin/env python3
"""Builds every C and C++ block of the documentation pages and runs those that
show their output, so that a page cannot drift from the library.

A ```c block is built with -std=c99 -pedantic, a ```cpp block with -std=c++20,
both with -Wall -Wextra -Werror and linked with the library. A block that
defines main is a program as it stands. Any other block is a fragment: its
#include lines go to the top and the rest becomes the body of main, after the
headers a reader would include anyway (the C library's stdio, stdint, stdlib
and string with zorch.h; the C++ library's cstdio, iostream, string,
string_view and vector with zorch.hpp). A block followed by an ```output
block is run, and what it prints must equal that block.

usage: check_doc_blocks.py --cc CC --cxx CXX --include DIR --library FILE
                           --work DIR [--flags "FLAGS"] PAGE.md...
"""
import argparse
import os
import re
import shlex
import subprocess
import sys

FENCE = re.compile(r"^```(\S*)\s*$")
C_HEADERS = ["<stdio.h>", "<stdint.h>", "<stdlib.h>", "<string.h>", '"zorch.h"']
CXX_HEADERS = ["<cstdio>", "<iostream>", "<string>", "<string_view>", "<vector>", '"zorch.hpp"']


def blocks(path):
    """(language, first line, code, shown output or None) of each C or C++ block."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    found = []
    code_end = None  # the closing fence of the code block just before, if any
    k = 0
    while k < len(lines):
        opening = FENCE.match(lines[k])
        if not opening:
            k += 1
            continue
        language, start = opening.group(1), k
        end = start + 1
        while end < len(lines) and not lines[end].startswith("```"):
            end += 1
        text = "\n".join(lines[start + 1:end]) + "\n"
        k = end + 1
        if language in ("c", "cpp"):
            found.append([language, start + 1, text, None])
            code_end = end
            continue
        # An output block belongs to the code block right before it, with
        # nothing but blank lines between.
        if language == "output" and code_end is not None and not any(l.strip() for l in lines[code_end + 1:start]):
            found[-1][3] = text
        code_end = None
    return found


def program(language, code):
    """The source to build: the block itself, or the fragment inside main."""
    if re.search(r"\bmain\s*\(", code):
        return code
    includes = [line for line in code.split("\n") if line.startswith("#include")]
    body = [line for line in code.split("\n") if not line.startswith("#include")]
    headers = C_HEADERS if language == "c" else CXX_HEADERS
    top = [f"#include {h}" for h in headers] + includes
    signature = "int main(void) {" if language == "c" else "int main() {"
    return "\n".join(top) + "\n\n" + signature + "\n" + "\n".join("    " + line for line in body) + "\n    return 0;\n}\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cc", required=True)
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--flags", default="")
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    extra = shlex.split(args.flags)
    library_dir = os.path.dirname(os.path.abspath(args.library))
    failures, built, ran = [], 0, 0
    for page in args.pages:
        for language, line, code, output in blocks(page):
            where = f"{page}:{line}"
            name = f"{os.path.basename(page)[:-3]}_{line}"
            source = os.path.join(args.work, name + (".c" if language == "c" else ".cpp"))
            binary = os.path.join(args.work, name)
            with open(source, "w", encoding="utf-8") as f:
                f.write(program(language, code))
            fragment = not re.search(r"\bmain\s*\(", code)
            if language == "c":
                command = [args.cc, "-std=c99", "-pedantic"]
            else:
                command = [args.cxx, "-std=c++20", "-pedantic"]
            command += ["-Wall", "-Wextra", "-Werror", "-I", args.include]
            if fragment:  # a fragment shows calls; what it computes need not be used
                command += ["-Wno-unused-variable", "-Wno-unused-but-set-variable"]
            command += extra + [source, "-o", binary, args.library, f"-Wl,-rpath,{library_dir}"]
            compiled = subprocess.run(command, capture_output=True, text=True)
            if compiled.returncode != 0:
                failures.append(f"{where}: the {language} block does not build:\n{compiled.stderr}")
                continue
            built += 1
            if output is None:
                continue
            run = subprocess.run([binary], capture_output=True, text=True, timeout=60)
            ran += 1
            if run.returncode != 0:
                failures.append(f"{where}: the block exits with {run.returncode}:\n{run.stderr}")
            elif run.stdout != output:
                failures.append(f"{where}: the block prints\n{run.stdout}\ninstead of the page's\n{output}")
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{built} blocks built, {ran} run and compared, {len(failures)} failures")
    return 1 if failures or built == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
