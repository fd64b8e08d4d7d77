#!/bin/sh
# Sets up, builds and runs the whole test suite, in the release and the sanitizer build.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs="$(nproc)"
export MORVELIN_HEADLESS=1 SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Each test starts from the defaults: in any order, and repeated. Every
# headless test program runs its tests in the orders of seeds N, N+1 and N+2
# (MORVELIN_SHUFFLE_SEED, 1 by default), so a failure can be run again in
# the same orders. The programs run at once, the longest in parts (gtest's
# shards; program:parts), each part into its own log, shown when it fails.
seed="${MORVELIN_SHUFFLE_SEED:-1}"
programs="test_platform:4 test_framework test_graphics test_app:2 test_scenario:2 test_screens:4 test_game test_tools"
runs=
for program in $programs; do
  total="${program#*:}"
  [ "$total" != "$program" ] || total=1
  index=0
  while [ "$index" -lt "$total" ]; do
    runs="$runs ${program%%:*}:$index:$total"
    index=$((index + 1))
  done
done
# Sets suite, index and total from a run's suite:index:total.
part() {
  suite="${1%%:*}"
  index="${1#*:}"
  total="${index#*:}"
  index="${index%%:*}"
}
shuffled() {
  logs="$(mktemp -d)"
  for run in $runs; do
    part "$run"
    (
      cd "$1"
      start=$(date +%s)
      status=0
      GTEST_TOTAL_SHARDS="$total" GTEST_SHARD_INDEX="$index" timeout -s KILL 900 "./$suite" --gtest_shuffle \
        --gtest_random_seed="$seed" --gtest_repeat=3 --gtest_brief=1 --gtest_filter='-Real*' >"$logs/$run" 2>&1 ||
        status=$?
      echo "$status $(($(date +%s) - start))" >"$logs/$run.end"
    ) &
  done
  wait
  failed=0
  for run in $runs; do
    part "$run"
    read -r status secs <"$logs/$run.end"
    if [ "$status" -eq 0 ]; then
      echo "$suite, part $((index + 1)) of $total: passed ($secs s)"
    else
      cat "$logs/$run"
      echo "$suite, part $((index + 1)) of $total: failed with $status ($secs s); again: (cd $1 &&" \
        "GTEST_TOTAL_SHARDS=$total GTEST_SHARD_INDEX=$index ./$suite --gtest_shuffle --gtest_random_seed=$seed" \
        "--gtest_repeat=3 --gtest_filter='-Real*')"
      failed=1
    fi
  done
  rm -rf "$logs"
  return "$failed"
}

echo "== include floors"
./scripts/check-floors.sh
for config in release asan; do
  echo "== $config build"
  ./scripts/build.sh "$config"
  echo "== $config tests"
  ctest --test-dir "build/$config" --output-on-failure -j "$jobs" --timeout 300
  echo "== $config tests shuffled, three times (seed $seed)"
  shuffled "build/$config/tests"
  # The X and GL libraries keep allocations past exit that the leak check
  # would count; the headless runs above check the program's own.
  echo "== $config real window (Xvfb)"
  (cd "build/$config/tests" &&
    MORVELIN_REAL_WINDOW=1 MORVELIN_HEADLESS=0 SDL_VIDEODRIVER=x11 ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
    timeout -s KILL 900 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
      # The server may take a moment to accept clients.
      i=0; until xdotool getdisplaygeometry >/dev/null 2>&1 || [ $i -ge 100 ]; do i=$((i+1)); sleep 0.1; done
      exec ./test_game --gtest_filter="Real*"')
done
echo "== fuzz targets on their seeds"
./scripts/fuzz.sh --seeds
echo "== all tests passed"
