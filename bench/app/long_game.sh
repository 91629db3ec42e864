#!/usr/bin/env bash
# What a tick and a frame cost as a skirmish grows old, in the game program
# itself: the game in a temporary installation, headless (SDL's offscreen
# video; run under xvfb-run it draws in a real window), computer players on a
# map with the local side beside them, at srv_GameSpeed(SPEED). Every STEP
# game seconds until MINUTES game minutes, one line: the wall milliseconds
# per world tick over the stretch (its wall time over its game time x 15,
# the frames drawn between the ticks included: at a speed the machine keeps
# up with, 1000 / (15 x SPEED)), the clock's averages of the logic tick (the
# world's step and the computer players') and of the drawing over their last
# 30 (dbg_FrameStats), the frames drawn and the units on the map
# (dbg_UnitState(1)), and the machine's load.
#   bench/app/long_game.sh [build folder] [minutes] [map]
# SPEED (default 60), STEP (60), AIS: the computer players (3: on FourWinds
# the local side, once beaten, watches them play on); ARMY=n: n
# heavy tanks of the local player made at the start on open ground of
# FourWinds about (-20, 50), who fight what comes. PERF_AT=minute: from that
# game minute the game runs 20 wall seconds at normal speed under perf record
# -g (into PERF_DATA, default /tmp/long_game.perf.data), and the stretch's
# frames and ticks are printed. KEEP_OUT=file keeps the game's output.
# At the end the game is told Quit(): its exit status is printed, with any
# line of the C library's allocator (a heap it found corrupted), and the
# script fails when either says the end went wrong.
# SANITIZER=address or thread: the build folder holds the game built under
# that sanitizer (bench/README.md says how); its reports go to SAN_LOGS
# (default /tmp/long_game_san), Mesa's software rasteriser's and the video
# library's threads suppressed (sanitizer_<kind>.supp beside this script),
# and the script prints how many reports came and how many of them pass
# through the game's own code, and fails on any.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
MINUTES=${2:-30}
MAP=${3:-FourWinds}
SPEED=${SPEED:-60}
STEP=${STEP:-60}
AIS=${AIS:-3}
. "$(dirname "$0")/headless_game.sh"
here=$(cd "$(dirname "$0")" && pwd)
SANITIZER=${SANITIZER:-}
if [ -n "$SANITIZER" ]; then
  SAN_LOGS=${SAN_LOGS:-/tmp/long_game_san}
  mkdir -p "$SAN_LOGS"
  san_log="$SAN_LOGS/$SANITIZER.$(date +%s)"
  case "$SANITIZER" in
    address)
      # The allocator's own checks stand in for the C library's; leaks at the
      # exit are the drivers' and the libraries' as much as ours: off.
      export ASAN_OPTIONS="detect_leaks=0:log_path=$san_log:suppressions=$here/sanitizer_address.supp"
      export UBSAN_OPTIONS="print_stacktrace=1:log_path=$san_log" ;;
    thread)
      export TSAN_OPTIONS="halt_on_error=0:report_signal_unsafe=0:log_path=$san_log:suppressions=$here/sanitizer_thread.supp" ;;
    *) echo "SANITIZER is address or thread" >&2; exit 2 ;;
  esac
fi
window=${DISPLAY:-}
headless_game_setup longgame "GameMode(GM_Skirmish);
StartLocalServer();
Map(\"$MAP\");
$(for _ in $(seq "$AIS"); do echo "AI_AddCommander();"; done)
StartGame();
echo(\"measure from here\");"
if [ -n "$window" ]; then
  export DISPLAY=$window
  unset SDL_VIDEODRIVER
fi

# "game-seconds frame tick-ms draw-ms wall-seconds-since-the-last" of a
# fresh dbg_FrameStats.
stats() {
  local size
  size=$(stat -c %s "$tmp/out")
  echo 'dbg_FrameStats();' >&3
  after "$size" "game time" 30 | grep -a "game time" | head -1 |
    sed -E 's/.*over ([0-9.]+) s; logic tick ([0-9.]+) ms, drawing ([0-9.]+) ms.*frame ([0-9]+), game time ([0-9.]+) s.*/\5 \4 \2 \3 \1/'
}
units() {
  local size
  size=$(stat -c %s "$tmp/out")
  printf 'dbg_UnitState(1);\necho("units counted");\n' >&3
  after "$size" "units counted" 30 | grep -ac "^Position:" || true
}
row() {  # game-s wall-s ms-per-tick tick-ms draw-ms frames units
  printf '%8.0f %8.1f %11.2f %8.2f %8.2f %7d %6d %s\n' "$@" "$(cut -d' ' -f1 /proc/loadavg)"
}

headless_game_start
for _ in $(seq 300); do
  read -r g _ <<<"$(stats)" || true
  [ -n "${g:-}" ] && awk -v g="$g" 'BEGIN { exit !(g > 0.5) }' && break
  sleep 0.2
done
for i in $(seq 0 $((${ARMY:-0} - 1))); do
  echo "Create(\"Granite_HeavyTank\", $((-30 + 4 * (i % 6))), $((40 + 4 * (i / 6))), 1, 0, $((700 + i)));" >&3
done
echo "srv_GameSpeed($SPEED);" >&3
read -r g0 f0 _ <<<"$(stats)"
t0=$(date +%s%N)
next=$STEP
perfed=0
printf '%8s %8s %11s %8s %8s %7s %6s %s\n' game_s wall_s ms_per_tick tick_ms draw_ms frames units load
while awk -v g="$g0" -v m="$MINUTES" 'BEGIN { exit !(g < m * 60) }'; do
  sleep 0.3
  read -r g f tick draw _ <<<"$(stats)"
  if [ -n "${PERF_AT:-}" ] && [ $perfed = 0 ] && awk -v g="$g" -v p="$PERF_AT" 'BEGIN { exit !(g >= p * 60) }'; then
    perfed=1
    echo "srv_GameSpeed(1);" >&3
    sleep 3
    read -r g0 f0 _ <<<"$(stats)"
    perf record -g -o "${PERF_DATA:-/tmp/long_game.perf.data}" -p "$game" -- sleep 20 >/dev/null 2>&1 || true
    read -r g f tick draw w <<<"$(stats)"
    u=$(units)
    echo "at normal speed for $w s under perf:"
    row "$g" "$w" "$(awk -v a="$g0" -v b="$g" -v w="$w" 'BEGIN { print w * 1000 / ((b - a) * 15) }')" \
      "$tick" "$draw" $((f - f0)) "$u"
    echo "srv_GameSpeed($SPEED);" >&3
    read -r g0 f0 _ <<<"$(stats)"
    t0=$(date +%s%N)
    next=$(awk -v g="$g0" -v s="$STEP" 'BEGIN { print (int(g / s) + 1) * s }')
    continue
  fi
  awk -v g="$g" -v n="$next" 'BEGIN { exit !(g >= n) }' || continue
  t=$(date +%s%N)
  u=$(units)
  w=$(awk -v a="$t0" -v b="$t" 'BEGIN { print (b - a) / 1e9 }')
  row "$g" "$w" "$(awk -v a="$g0" -v b="$g" -v w="$w" 'BEGIN { print w * 1000 / ((b - a) * 15) }')" \
    "$tick" "$draw" $((f - f0)) "$u"
  read -r g0 f0 _ <<<"$(stats)"
  t0=$(date +%s%N)
  next=$(awk -v g="$g0" -v s="$STEP" 'BEGIN { print (int(g / s) + 1) * s }')
done
echo 'Quit();' >&3
exec 3>&-
status=0
wait "$game" || status=$?
game=""
failed=0
echo "the game ended with exit status $status"
[ "$status" = 0 ] || failed=1
if grep -aE "malloc\(\)|free\(\)|double free|corrupted (size|double)|heap corruption" "$tmp/out"; then
  echo "the allocator found the heap corrupted"
  failed=1
fi
if [ -n "$SANITIZER" ]; then
  # A report of our own names a source file of the tree in one of its frames.
  own_src='/(app|world|e3d|core|console|nwe|netgame|ai|ui|commands|launcher|platform|tools)/[A-Za-z0-9_/]+[.](cpp|h):[0-9]'
  reports=0 own=0
  for f in "$san_log".*; do
    [ -e "$f" ] || continue
    n=$(grep -c "^WARNING: ThreadSanitizer\|^==[0-9]*==ERROR: AddressSanitizer\|runtime error:" "$f" || true)
    reports=$((reports + n))
    o=$(awk -v src="$own_src" '
      /^WARNING: ThreadSanitizer|^==[0-9]+==ERROR: AddressSanitizer|runtime error:/ { if (inrep && mine) n++; inrep = 1; mine = 0 }
      $0 ~ src { mine = 1 }
      END { if (inrep && mine) n++; print n + 0 }' "$f")
    own=$((own + o))
  done
  echo "$SANITIZER sanitizer: $reports reports, $own of them through the game's own code (logs: $san_log.*)"
  [ "$reports" = 0 ] || failed=1
fi
exit $failed
