#!/bin/sh
# Builds one configuration: release (default) or asan.
set -eu
cd "$(dirname "$0")/.."
config="${1:-release}"
jobs="$(nproc)"
case "$config" in
  release) cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null ;;
  asan)    cmake -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DMORVELIN_SANITIZE=ON -DMORVELIN_BENCH=OFF >/dev/null ;;
  *) echo "build.sh: unknown configuration '$config'" >&2; exit 2 ;;
esac
cmake --build "build/$config" -j "$jobs"
