#!/bin/sh
# What the game costs a machine while little or nothing moves: the sample game
# under Xvfb, driven by xdotool to a click wait with text shown, then
#   start       seconds from the start to the first frame shown
#   wait        CPU (percent of one core) over 10 s at the click wait,
#               resident memory, threads, context switches per second
#   typing      CPU while the next line types out (the second from 0.2 s
#               after its click, while its glyphs fade in one by one)
#   transition  CPU during the full-screen transition two clicks later
#               (800 ms of random tiles between two pictures: the sample's
#               scene changes between two pictures are mask transitions; its
#               cross-fades bring a scene in over none and take a frame)
# all read from /proc. Each run starts the game afresh on a new copy of the
# sample; the last lines give the minimum and the median of the runs.
#
#   scripts/idle-cost.sh [--runs N] [--build DIR] [--keep DIR]
#
# N defaults to 5, DIR to build/release (the sample game of that build);
# --keep writes the screenshots of each run (the title, the click wait, the
# typing, the middle of the transition) into DIR. Needs Xvfb, xdotool, a C
# compiler, and ImageMagick's import for --keep.
set -eu
cd "$(dirname "$0")/.."
runs=5
build=build/release
keep=
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --build) build="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    *) echo "idle-cost.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
game="$build/morvelin"
sample="$build/sample"
[ -x "$game" ] && [ -d "$sample" ] || { echo "idle-cost.sh: build first ($game, $sample)" >&2; exit 2; }
tools="Xvfb xdotool cc"
[ -z "$keep" ] || tools="$tools import"
for tool in $tools; do
  command -v "$tool" >/dev/null || { echo "idle-cost.sh: $tool is missing" >&2; exit 2; }
done

work="$(mktemp -d)"
xpid=
gpid=
cleanup() {
  [ -n "$gpid" ] && kill "$gpid" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The moment of the first picture the game sends to the display, noted by a
# wrapper of SDL's present calls.
cat >"$work/first.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
static void Mark(void) {
  static int done;
  const char* file = getenv("IDLE_COST_FIRST_FRAME");
  if (done || !file) return;
  done = 1;
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  FILE* out = fopen(file, "w");
  if (out) fprintf(out, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec), fclose(out);
}
int SDL_UpdateWindowSurfaceRects(void* w, const void* r, int n) {
  static int (*real)(void*, const void*, int);
  if (!real) real = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
  int result = real(w, r, n);
  Mark();
  return result;
}
int SDL_UpdateWindowSurface(void* w) {
  static int (*real)(void*);
  if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
  int result = real(w);
  Mark();
  return result;
}
void SDL_RenderPresent(void* r) {
  static void (*real)(void*);
  if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
  real(r);
  Mark();
}
EOF
cc -shared -fPIC -O2 -o "$work/first.so" "$work/first.c" -ldl

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xpid=$!
i=0
until [ -s "$work/display" ] || [ $i -ge 100 ]; do i=$((i + 1)); sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY
until xdotool getdisplaygeometry >/dev/null 2>&1 || [ $i -ge 200 ]; do i=$((i + 1)); sleep 0.1; done

tick=$(getconf CLK_TCK)
now_ns() { date +%s%N; }
# CPU time of the process in clock ticks (every thread, also those gone).
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$gpid/stat"; }
# CPU time of its threads now, in nanoseconds; nothing when none could be
# read (the game is gone). Summed by the shell, in 64 bits: awk's printf
# clamps an integer at 2^31 - 1 (2.1 s of CPU) and prints larger sums in
# floating point.
cpu_ns() {
  s=0
  n=0
  for f in /proc/"$gpid"/task/*/schedstat; do
    { read -r ns _ <"$f"; } 2>/dev/null || continue
    s=$((s + ns))
    n=$((n + 1))
  done
  if [ "$n" -gt 0 ]; then echo "$s"; fi
}
switches() {
  s=0
  for f in /proc/"$gpid"/task/*/status; do
    { while read -r key value _; do
      case "$key" in *ctxt_switches:) s=$((s + value)) ;; esac
    done <"$f"; } 2>/dev/null || true
  done
  echo "$s"
}
field() { awk -v f="$1:" '$1 == f { print $2 }' "/proc/$gpid/status"; }
click() {
  xdotool mousemove --window "$win" "$1" "$2"
  sleep 0.1
  xdotool mousedown 1
  sleep 0.08
  xdotool mouseup 1
}
shot() { [ -n "$keep" ] && import -window root "$keep/run$run-$1.png" 2>/dev/null || true; }
# CPU percent of one core between now and $1 seconds later, to a tenth;
# "unmeasured" when the game's threads could not be read at either end or
# their sum went down (a thread that ended took its time with it).
cpu_over() {
  a=$(cpu_ns)
  t0=$(now_ns)
  sleep "$1"
  b=$(cpu_ns)
  t1=$(now_ns)
  if [ -z "$a" ] || [ -z "$b" ] || [ "$b" -lt "$a" ]; then
    echo unmeasured
    return
  fi
  tenths=$(( ((b - a) * 2000 / (t1 - t0) + 1) / 2 ))
  echo "$((tenths / 10)).$((tenths % 10))"
}

percent() { if [ "$1" = unmeasured ]; then echo "$1"; else echo "$1 %"; fi; }

[ -n "$keep" ] && mkdir -p "$keep"
: >"$work/results"
run=1
while [ $run -le "$runs" ]; do
  rm -rf "$work/game" "$work/lock" "$work/first"
  cp -r "$sample" "$work/game"
  rm -f "$work/game"/*.lock
  mkdir "$work/lock"
  start=$(now_ns)
  MORVELIN_LOCK_DIR="$work/lock" SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=x11 MORVELIN_HEADLESS=0 \
    IDLE_COST_FIRST_FRAME="$work/first" LD_PRELOAD="$work/first.so" \
    "$game" --game-dir "$work/game" >"$work/game.log" 2>&1 &
  gpid=$!
  i=0
  until [ -s "$work/first" ] || [ $i -ge 200 ]; do i=$((i + 1)); sleep 0.02; done
  [ -s "$work/first" ] || { echo "idle-cost.sh: no frame within 4 s" >&2; cat "$work/game.log" >&2; exit 1; }
  first=$(cat "$work/first")
  win=$(xdotool search --sync --onlyvisible --pid "$gpid" | head -1)
  # The logo's three pictures, each cut short by a click, then the title.
  for _ in 1 2 3; do
    sleep 0.8
    click 500 400
  done
  sleep 1.5
  shot title
  # The spring chapter: its first line, typed out, waits for a click.
  click 221 68
  sleep 4
  shot wait
  c0=$(cpu_ticks)
  s0=$(switches)
  t0=$(now_ns)
  sleep 10
  c1=$(cpu_ticks)
  s1=$(switches)
  t1=$(now_ns)
  rss=$(field VmRSS)
  threads=$(field Threads)
  # The next line (a character comes in with it) types out.
  click 500 400
  sleep 0.2
  typing=$(cpu_over 1)
  shot typing
  sleep 2
  click 500 400
  sleep 2.5
  # An event picture replaces the scene by random tiles over 800 ms.
  click 500 400
  (sleep 0.4 && shot transition) &
  transition=$(cpu_over 0.8)
  wait $!
  kill "$gpid"
  wait "$gpid" 2>/dev/null || true
  gpid=
  echo "$start $first $c0 $c1 $s0 $s1 $t0 $t1 $rss $threads $transition $typing $tick" | awk '{
    secs = ($8 - $7) / 1e9
    printf "%.3f %.1f %.1f %d %.0f %s %s\n", ($2 - $1) / 1e9, ($4 - $3) * 100 / $13 / secs, $9 / 1024, $10,
      ($6 - $5) / secs, $11, $12 }' >>"$work/results"
  set -- $(tail -1 "$work/results")
  printf 'run %d: start %s s; wait %s %% CPU, %s MiB, %s threads, %s switches/s; transition %s; typing %s; load %s\n' \
    "$run" "$1" "$2" "$3" "$4" "$5" "$(percent "$6")" "$(percent "$7")" "$(cut -d' ' -f1-3 /proc/loadavg)"
  run=$((run + 1))
done

# Minimum and median of column $1 with its unit $2, of the runs that
# measured it.
col() {
  cut -d' ' -f"$1" "$work/results" | sort -n | awk -v unit="$2" '
    $1 == "unmeasured" { u++; next }
    { v[++n] = $1 }
    END {
      if (n) printf "%s / %s%s", v[1], (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2, unit
      else printf "unmeasured"
      if (u) printf " (%d of %d runs unmeasured)", u, n + u
    }'
}
echo "min / median of $runs runs:"
echo "  start to first frame   $(col 1 " s")"
echo "  click wait CPU         $(col 2 " %")"
echo "  resident memory        $(col 3 " MiB")"
echo "  threads                $(col 4 "")"
echo "  context switches       $(col 5 " /s")"
echo "  transition CPU         $(col 6 " %")"
echo "  typing CPU             $(col 7 " %")"
echo "  machine load           $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"
