#!/usr/bin/env bash
# The installed package, used as an outside project would use it: installs the
# build into a scratch prefix outside the loader's paths, builds C99 and
# C++20 consumers with strict warnings through the CMake package and through
# pkg-config, each against the shared and the static library, and runs them
# all without LD_LIBRARY_PATH. Then checks that a plain configure needs no
# test stack, and that a static-only build installs and serves both routes.
set -euo pipefail
build_dir=$1 source_dir=$(cd "$2" && pwd) work=$3
rm -rf "$work" && mkdir -p "$work"
unset LD_LIBRARY_PATH
examples=$source_dir/examples
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the consumers named by their paths and checks what they print.
run_consumers() {
  local find_words=$1 line_report=$2 grep_lines=$3
  "$find_words" "$examples/sample.txt" fox > "$work/run.txt" || fail "$find_words did not run"
  grep -qx "3 occurrences" "$work/run.txt" || fail "$find_words printed: $(cat "$work/run.txt")"
  "$grep_lines" 'b(r|a)own (\w+)' "$examples/sample.txt" > "$work/run.txt" || fail "$grep_lines did not run"
  grep -qx '   match "brown fox" at 10, group 1 "r", group 2 "fox"' "$work/run.txt" ||
    fail "$grep_lines printed: $(cat "$work/run.txt")"
  "$line_report" "$examples/utf8_sample.txt" "für" > "$work/run.txt" || fail "$line_report did not run"
  grep -q '^1 of 2 lines hold "für"; 96 bytes are 59 UTF-16 units' "$work/run.txt" ||
    fail "$line_report printed: $(cat "$work/run.txt")"
}

# A program linked with the static library needs no zorCH library at run time.
check_static() {
  if readelf -d "$1" | grep -q 'NEEDED.*libzor'; then fail "$1 needs a shared zorCH library"; fi
}

# Builds the consumers of an installed prefix both ways and runs them.
# $1 prefix, $2 name of the run, $3 "shared" when the default library is shared.
check_prefix() {
  local prefix=$1 name=$2 default=$3
  local libdir
  libdir=$(dirname "$(find "$prefix" -name 'libzorch.a' | head -n 1)")
  for file in include/zorch.h include/zorch_opcodes.h include/zorch.hpp include/zorcore.h share/doc/zorch/LICENSE; do
    test -f "$prefix/$file" || fail "$file not installed"
  done
  test -f "$libdir/pkgconfig/zorch.pc" && test -f "$libdir/pkgconfig/zorch-static.pc" || fail "pkg-config files missing"
  test -f "$libdir/cmake/zorch/zorchConfig.cmake" || fail "CMake package missing"
  grep -q '^License: Apache-2.0$' "$libdir/pkgconfig/zorch.pc" || fail "zorch.pc names no licence"
  if [ "$default" = shared ]; then
    test -e "$libdir/libzorcore.so" || fail "libzorcore.so not installed"
    # The library finds its companion beside itself, whatever the program says.
    readelf -d "$libdir/libzorch.so" | grep -q 'R.*PATH.*\[\$ORIGIN\]' || fail "libzorch.so has no \$ORIGIN run path"
  fi
  # The installed tool starts and searches, with no help from the loader's paths.
  "$prefix/bin/zorstr" version > "$work/run.txt" 2>&1 || fail "installed zorstr does not start: $(cat "$work/run.txt")"
  grep -q '^zorstr ' "$work/run.txt" || fail "installed zorstr version printed: $(cat "$work/run.txt")"
  "$prefix/bin/zorstr" grep -c fox "$examples/sample.txt" > "$work/run.txt" || fail "installed zorstr grep failed"
  # Its man page reads without a warning; its completion loads.
  test -f "$prefix/share/man/man1/zorstr.1" || fail "zorstr.1 not installed"
  if command -v groff > /dev/null; then
    groff -man -Tutf8 -ww -z "$prefix/share/man/man1/zorstr.1" > "$work/man.txt" 2>&1 || fail "man page: $(cat "$work/man.txt")"
    [ -s "$work/man.txt" ] && fail "man page warnings: $(cat "$work/man.txt")"
  fi
  bash -c "source '$prefix/share/bash-completion/completions/zorstr' && complete -p zorstr" > /dev/null ||
    fail "the bash completion does not load"

  local out=$work/$name
  cmake -S "$source_dir/tests/install/consumer" -B "$out/cmake" -DCMAKE_PREFIX_PATH="$prefix" \
        -DEXAMPLES="$examples" > "$out.cmake.log" 2>&1 || { cat "$out.cmake.log"; fail "consumer configure"; }
  cmake --build "$out/cmake" >> "$out.cmake.log" 2>&1 || { cat "$out.cmake.log"; fail "consumer build"; }
  run_consumers "$out/cmake/find_words_shared" "$out/cmake/line_report_shared" "$out/cmake/grep_lines_shared"
  run_consumers "$out/cmake/find_words_static" "$out/cmake/line_report_static" "$out/cmake/grep_lines_static"
  check_static "$out/cmake/find_words_static"
  check_static "$out/cmake/line_report_static"

  export PKG_CONFIG_PATH="$libdir/pkgconfig"
  local strict=(-Wall -Wextra -pedantic -Werror)
  for package in zorch zorch-static; do
    cc -std=c99 "${strict[@]}" $(pkg-config --cflags $package) "$examples/find_words.c" \
       $(pkg-config --libs $package) -o "$out/find_words_$package" || fail "C99 consumer with $package.pc"
    cc -std=c99 "${strict[@]}" $(pkg-config --cflags $package) "$examples/grep_lines.c" \
       $(pkg-config --libs $package) -o "$out/grep_lines_$package" || fail "C99 consumer with $package.pc"
    c++ -std=c++20 "${strict[@]}" $(pkg-config --cflags $package) "$examples/line_report.cpp" \
        $(pkg-config --libs $package) -o "$out/line_report_$package" || fail "C++20 consumer with $package.pc"
    run_consumers "$out/find_words_$package" "$out/line_report_$package" "$out/grep_lines_$package"
  done
  check_static "$out/find_words_zorch-static"
  check_static "$out/line_report_zorch-static"
  unset PKG_CONFIG_PATH
}

cmake --install "$build_dir" --prefix "$work/prefix" > "$work/install.log"
check_prefix "$work/prefix" default shared

# A plain configure finds no test stack and says that it skips the tests and
# benchmarks; asking for the tests without GoogleTest is an error.
no_test_stack=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
cmake -S "$source_dir" -B "$work/plain" "${no_test_stack[@]}" > "$work/plain.log" 2>&1 ||
  { cat "$work/plain.log"; fail "a configure without the test stack failed"; }
grep -q "zorCH: tests skipped: not found: GTest" "$work/plain.log" || fail "skipped tests not reported"
grep -q "zorCH: benchmarks skipped: not found: benchmark" "$work/plain.log" || fail "skipped benchmarks not reported"
if cmake -S "$source_dir" -B "$work/asked" "${no_test_stack[@]}" -DZORCH_BUILD_TESTS=ON > "$work/asked.log" 2>&1; then
  fail "ZORCH_BUILD_TESTS=ON without GoogleTest configured"
fi

# The static library alone (BUILD_SHARED_LIBS=OFF), built from that plain
# configure: zorch::zorch and zorch.pc are the static library then.
cmake -S "$source_dir" -B "$work/plain" -DBUILD_SHARED_LIBS=OFF -DZORCH_BUILD_EXAMPLES=OFF > "$work/plain.log" 2>&1
cmake --build "$work/plain" -j"$(nproc)" > "$work/plain-build.log" 2>&1 || { tail -30 "$work/plain-build.log"; fail "static-only build"; }
cmake --install "$work/plain" --prefix "$work/static-prefix" > "$work/static-install.log"
if find "$work/static-prefix" -name '*.so*' | grep -q .; then fail "a static-only build installed a shared library"; fi
check_prefix "$work/static-prefix" static-only static
check_static "$work/static-only/cmake/find_words_shared"
check_static "$work/static-only/find_words_zorch"

echo "installed package works: C99 and C++20, CMake and pkg-config, shared and static, no LD_LIBRARY_PATH"
