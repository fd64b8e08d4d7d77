#!/bin/sh
# Sets up, builds and runs the whole test suite, in the release and the sanitizer build.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs="$(nproc)"
export MORVELIN_HEADLESS=1 SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "== include floors"
./scripts/check-floors.sh
for config in release asan; do
  echo "== $config build"
  ./scripts/build.sh "$config"
  echo "== $config tests"
  ctest --test-dir "build/$config" --output-on-failure -j "$jobs" --timeout 300
  # Each test of these starts from the defaults: in any order, and repeated.
  # The orders are those of seeds N, N+1 and N+2 (MORVELIN_SHUFFLE_SEED, 1 by
  # default), so a failure can be run again in the same order.
  seed="${MORVELIN_SHUFFLE_SEED:-1}"
  echo "== $config scenario and screens tests shuffled, three times (seed $seed)"
  for suite in test_scenario test_screens; do
    (cd "build/$config/tests" &&
      timeout -s KILL 900 "./$suite" --gtest_shuffle --gtest_random_seed="$seed" --gtest_repeat=3 --gtest_brief=1)
  done
  # The X and GL libraries keep allocations past exit that the leak check
  # would count; the headless runs above check the program's own.
  echo "== $config real window (Xvfb)"
  (cd "build/$config/tests" &&
    MORVELIN_REAL_WINDOW=1 MORVELIN_HEADLESS=0 SDL_VIDEODRIVER=x11 ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" \
    timeout -s KILL 300 xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
      # The server may take a moment to accept clients.
      i=0; until xdotool getdisplaygeometry >/dev/null 2>&1 || [ $i -ge 100 ]; do i=$((i+1)); sleep 0.1; done
      exec ./test_game --gtest_filter="Real*"')
done
echo "== fuzz targets on their seeds"
./scripts/fuzz.sh --seeds
echo "== all tests passed"
