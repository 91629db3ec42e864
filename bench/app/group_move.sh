#!/usr/bin/env bash
# A crowd sent by a script, in the game program itself: the game in a
# temporary installation, headless (no X server: SDL's offscreen video), a
# skirmish on FourWinds against one computer player at the easiest level.
# The baseline: one light tank made by the console's Create on open ground at
# (-20, 50) and sent 40 east to (20, 50) by the map script's AddMoveOrder;
# its time there (within 1.0) is read from the game's own clock
# (dbg_FrameStats). Then 25 light tanks made 4 apart in a square block round
# (-20, 50), one map id for them all, and one AddMoveOrder to the same point:
# at three times the lone tank's time, how many stand within 13.2 of the
# point (the half diagonal of the square block, five of them wide side by
# side, that holds them) and within 18.
#   bench/app/group_move.sh [build folder] [runs]
# Prints one line per run and the min / median / max of the arrivals within
# 13.2, with the machine's load.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-3}
. "$(dirname "$0")/headless_game.sh"
headless_game_setup group 'GameMode(GM_Skirmish);
StartLocalServer();
Map("FourWinds");
AI_AddCommander();
StartGame();
echo("measure from here");'

SX=-20 SZ=50 GX=20 GZ=50

# The game time (seconds).
game_time() {
  local size
  size=$(stat -c %s "$tmp/out")
  echo 'dbg_FrameStats();' >&3
  after "$size" "game time" | grep -a "game time" | head -1 | sed -E 's/.*game time ([0-9.]+) s.*/\1/'
}
# The light tanks of the test's ground (x and z, one a line).
tanks() {
  local size
  size=$(stat -c %s "$tmp/out")
  printf 'SelectAllUnits();\ndbg_UnitState(1);\n' >&3
  after "$size" "Resources:" | awk -v gz="$GZ" '
    /^Granite_LightTank/ { light = 1; next }
    /^Position:/ { if (light) { gsub(/,/, ""); x = $2; z = $4
                     if (z - gz < 25 && gz - z < 25 && x < 45 && x > -45) print x, z }
                   light = 0 }'
}
# How many of the tanks stand within the reach of the goal.
within() {
  awk -v gx="$GX" -v gz="$GZ" -v r="$1" '{ if (($1 - gx) ^ 2 + ($2 - gz) ^ 2 < r * r) n++ } END { print n + 0 }'
}

results=()
for run in $(seq "$RUNS"); do
  headless_game_start
  # The game loop runs once the start handshake is through.
  for _ in $(seq 120); do
    t=$(game_time)
    [ -n "$t" ] && awk -v t="$t" 'BEGIN { exit !(t > 1.0) }' && break
    sleep 0.5
  done
  echo "Create(\"Granite_LightTank\", $SX, $SZ, 1, 0, 600);" >&3
  sleep 1
  echo "AddMoveOrder(600, $GX, 0, $GZ, 0);" >&3
  t0=$(game_time)
  lone=""
  for _ in $(seq 2000); do
    t=$(game_time)
    if [ "$(tanks | within 1.0)" -ge 1 ]; then lone=$(awk -v a="$t0" -v b="$t" 'BEGIN { print b - a }'); break; fi
    awk -v a="$t0" -v b="$t" 'BEGIN { exit !(b - a > 120) }' && break
  done
  [ -n "$lone" ] || { echo "run $run: the lone tank never got there" >&2; exit 1; }
  echo "AddMoveOrder(600, 0, 0, 20, 0);" >&3  # out of the way, off the test's ground
  for i in $(seq 0 24); do
    echo "Create(\"Granite_LightTank\", $((SX - 8 + 4 * (i % 5))), $((SZ - 8 + 4 * (i / 5))), 1, 0, 601);" >&3
  done
  sleep 2
  echo "AddMoveOrder(601, $GX, 0, $GZ, 0);" >&3
  t0=$(game_time)
  until awk -v a="$t0" -v b="$(game_time)" -v l="$lone" 'BEGIN { exit !(b - a >= 3 * l) }'; do sleep 0.2; done
  seen=$(tanks)
  count=$(echo "$seen" | grep -c . || true)
  near=$(echo "$seen" | within 13.2)
  far=$(echo "$seen" | within 18)
  printf 'run %d: lone tank %.1f s; at three times that, of %d tanks %d within 13.2, %d within 18\n' \
    "$run" "$lone" "$count" "$near" "$far"
  results+=("$near")
  echo 'Quit();' >&3
  exec 3>&-
  wait "$game" 2>/dev/null || true
  game=""
done
sorted=$(printf '%s\n' "${results[@]}" | sort -n)
printf 'within 13.2 at three times the lone time: min %s / median %s / max %s of 25 (load %s)\n' \
  "$(echo "$sorted" | head -1)" "$(echo "$sorted" | sed -n "$(((RUNS + 1) / 2))p")" "$(echo "$sorted" | tail -1)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
