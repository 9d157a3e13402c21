#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test and benchmark zorCH.
# Idempotent: packages already present are left alone, and the package lists
# are refreshed only when something has to be installed.
set -euo pipefail

packages=(
  cmake g++ make pkg-config      # the build
  libgtest-dev                   # tests
  libbenchmark-dev               # benchmarks
  libicu-dev libpcre2-dev libre2-dev   # peers measured by the benchmarks
  libhyperscan-dev               # the automaton reference row of the pattern benchmark
  ripgrep wamerican              # peer and a word list of the zorstr benchmark
  clang libclang-rt-14-dev       # fuzz targets (libFuzzer and its sanitizers)
  python3-matplotlib             # the benchmark charts (tools/bench_chart.py)
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q "${missing[@]}"
