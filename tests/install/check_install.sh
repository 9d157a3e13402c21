#!/usr/bin/env bash
# Installs the built library into a scratch prefix, then builds the example as
# an outside consumer would: once with find_package(zorch), once with
# pkg-config, and runs both on the sample text.
set -euo pipefail
build_dir=$1 source_dir=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" > "$work/install.log"

test -f "$prefix/include/zorch.h"
test -f "$prefix/include/zorcore.h"
libdir=$(dirname "$(find "$prefix" -name 'libzorch.so' | head -n 1)")
test -e "$libdir/libzorcore.so"
test -f "$libdir/pkgconfig/zorch.pc"
test -f "$libdir/cmake/zorch/zorchConfig.cmake"

expect="3 occurrences"

cmake -S "$source_dir/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
      -DEXAMPLE_SOURCE="$source_dir/examples/find_words.c" > "$work/consumer.log"
cmake --build "$work/consumer" >> "$work/consumer.log"
LD_LIBRARY_PATH="$libdir" "$work/consumer/find_words" "$source_dir/examples/sample.txt" fox | tee "$work/cmake-run.txt"
grep -qx "$expect" "$work/cmake-run.txt"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -std=c99 -Wall -Werror $(pkg-config --cflags zorch) "$source_dir/examples/find_words.c" \
   $(pkg-config --libs zorch) -o "$work/find_words_pc"
LD_LIBRARY_PATH="$libdir" "$work/find_words_pc" "$source_dir/examples/sample.txt" fox | tee "$work/pc-run.txt"
grep -qx "$expect" "$work/pc-run.txt"
echo "installed package works from CMake and pkg-config"
