#!/bin/sh
# Builds the libFuzzer targets (clang, build/fuzz) and runs each one.
#   scripts/fuzz.sh [SECONDS] [TARGET...]  fuzz each target for SECONDS (60)
#   scripts/fuzz.sh --seeds [TARGET...]     run each target once over its seeds
# Seeds: tests/fuzz/seeds/<target> (tests/fuzz/make_seeds.py), the test
# fixtures and the sample game the build makes (build/fuzz/seeds, its
# compiled files unscrambled); new inputs found are kept in
# build/fuzz/corpus/<target>, crashes in build/fuzz/crashes.
set -eu
cd "$(dirname "$0")/.."
mode=fuzz
seconds=60
if [ "${1:-}" = "--seeds" ]; then
  mode=seeds
  shift
elif [ -n "${1:-}" ] && [ "$1" -eq "$1" ] 2>/dev/null; then
  seconds=$1
  shift
fi

CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVELIN_FUZZ=ON \
  -DMORVELIN_TESTS=OFF -DMORVELIN_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "${FUZZ_JOBS:-8}" >/dev/null

export MORVELIN_HEADLESS=1 SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Absolute: the targets of the game's files work in a folder of their own.
root=$(pwd)
fixtures=$root/tests/fixtures
sample=$root/build/fuzz/sample
made=$root/build/fuzz/seeds
mkdir -p "$made/FuzzSceImage" "$made/FuzzSceSource" "$made/FuzzDefineImage" "$made/FuzzDefineSource" \
  "$made/FuzzLineMap"
build/fuzz/tools/mvpack unscramble "$sample/morvelin_sce.dat" "$made/FuzzSceImage/sample_sce.bin"
build/fuzz/tools/mvpack unscramble "$sample/morvelin_define.dat" "$made/FuzzDefineImage/sample_define.bin"
cp "$sample/morvelin_sce.txt" "$fixtures/scenario/story.txt" "$made/FuzzSceSource/"
cp "$sample/morvelin_define.txt" "$made/FuzzDefineSource/"
cp "$sample/modebug.bin" "$made/FuzzLineMap/sample_modebug.bin"
seeds_of() {
  case "$1" in
    FuzzSoundFile|FuzzSoundStream) echo "$fixtures/sound" ;;
    FuzzPicture) echo "$fixtures/png $fixtures/pictures" ;;
    FuzzMovie) echo "$fixtures/movies" ;;
    FuzzSceImage|FuzzSceSource|FuzzDefineImage|FuzzDefineSource|FuzzLineMap) echo "$made/$1" ;;
    *) echo "$root/tests/fuzz/seeds/$1" ;;
  esac
}

targets="$*"
if [ -z "$targets" ]; then
  targets=$(ls tests/fuzz/Fuzz*.cpp | sed 's|.*/||; s|\.cpp$||')
fi
mkdir -p build/fuzz/crashes
for t in $targets; do
  echo "== $t"
  # shellcheck disable=SC2046
  if [ "$mode" = seeds ]; then
    "build/fuzz/tests/fuzz/$t" -runs=0 -artifact_prefix="$root/build/fuzz/crashes/$t-" $(seeds_of "$t")
  else
    mkdir -p "build/fuzz/corpus/$t"
    "build/fuzz/tests/fuzz/$t" -max_total_time="$seconds" -artifact_prefix="$root/build/fuzz/crashes/$t-" \
      -max_len=65536 -rss_limit_mb=2048 "$root/build/fuzz/corpus/$t" $(seeds_of "$t")
  fi
done
echo "== fuzzing done"
