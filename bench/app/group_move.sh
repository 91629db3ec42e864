#!/usr/bin/env bash
# A crowd sent by a script, in the game program itself: the game in a
# temporary installation, headless (no X server: SDL's offscreen video), a
# skirmish against one computer player at the easiest level, on FourWinds
# or on Skerry.
# The baseline: one light tank made by the console's Create on open ground
# and sent about 40 away by the map script's AddMoveOrder; its time there
# (within 1.0) is read from the game's own clock (dbg_FrameStats). Then 25
# light tanks made 4 apart in a square block round its start, one map id for
# them all, and one AddMoveOrder to the same point: at three times the lone
# tank's time, how many stand within the reach counted of the point, and
# within a wider one.
#  - FourWinds: from (-20, 50) 40 east to (20, 50), over open grass; counted
#    within 13.2 (the half diagonal of the square block, five of them wide
#    side by side, that holds them) and within 18.
#  - Skerry: from (-28, 20) in the island's open north-west to (8, 4) in its
#    middle, 39 away, round the rocks at (-12, 10) and (-8, 14) on the way:
#    the point lies between the middle's two crystal fields (8.9 and 9.8
#    from it) and the rocks east and south of it (12 and 15 away), the
#    cramped ground most of the island is; counted within 15 and within 20.
#    The test's ground keeps north of z = -12, clear of the map's own light
#    tanks by the player's base.
# With EACH=1 each of the 25 has a map id and an AddMoveOrder of its own to
# the same point, and the count is of those within 30 of it; the time when
# all of them first stood within 30 is printed too, in times the lone
# tank's time (watched from the orders on, up to six times it). SHOW_FAR=1
# prints where those outside the reach counted stand.
#   MAP=Skerry EACH=1 bench/app/group_move.sh [build folder] [runs]
# Prints one line per run and the min / median / max of the arrivals within
# the reach counted, with the machine's load.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-3}
MAP=${MAP:-FourWinds}
case "$MAP" in
  FourWinds) SX=-20 SZ=50 GX=20 GZ=50 NEAR=13.2 FAR=18 ASIDE="0 20" BOX="-45 45 25 75" ;;
  Skerry) SX=-28 SZ=20 GX=8 GZ=4 NEAR=15 FAR=20 ASIDE="-6 -22" BOX="-48 48 -12 48" ;;
  *) echo "MAP is FourWinds or Skerry" >&2; exit 1 ;;
esac
[ -z "${EACH:-}" ] || NEAR=30
. "$(dirname "$0")/headless_game.sh"
headless_game_setup group "GameMode(GM_Skirmish);
StartLocalServer();
Map(\"$MAP\");
AI_AddCommander();
StartGame();
echo(\"measure from here\");"

# The game time (seconds).
game_time() {
  local size
  size=$(stat -c %s "$tmp/out")
  echo 'dbg_FrameStats();' >&3
  after "$size" "game time" | grep -a "game time" | head -1 | sed -E 's/.*game time ([0-9.]+) s.*/\1/'
}
# The script ends when the game has.
alive() {
  kill -0 "$game" 2>/dev/null || { echo "run $run: the game ended" >&2; exit 1; }
}
# The light tanks of the test's ground (x and z, one a line).
tanks() {
  local size
  size=$(stat -c %s "$tmp/out")
  printf 'SelectAllUnits();\ndbg_UnitState(1);\n' >&3
  after "$size" "Resources:" | awk -v box="$BOX" '
    BEGIN { split(box, b, " ") }
    /^Granite_LightTank/ { light = 1; next }
    /^Position:/ { if (light) { gsub(/,/, ""); x = $2; z = $4
                     if (x > b[1] && x < b[2] && z > b[3] && z < b[4]) print x, z }
                   light = 0 }'
}
# How many of the tanks stand within the reach of the goal.
within() {
  awk -v gx="$GX" -v gz="$GZ" -v r="$1" '{ if (($1 - gx) ^ 2 + ($2 - gz) ^ 2 < r * r) n++ } END { print n + 0 }'
}
# The game time since t0 in times the lone tank's time.
times_lone() {
  awk -v a="$t0" -v b="$(game_time)" -v l="$lone" 'BEGIN { printf "%.2f", (b - a) / l }'
}
# Whether all 25 tanks stand within the reach; if so, last is set to when
# (in times the lone tank's time).
all_near() {
  local t
  t=$(times_lone)
  [ "$(tanks | within "$NEAR")" -ge 25 ] || return 1
  last=$t
}

results=()
lasts=()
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
  read -r ax az <<<"$ASIDE"
  echo "AddMoveOrder(600, $ax, 0, $az, 0);" >&3  # out of the way, off the test's ground
  for i in $(seq 0 24); do
    id=601
    [ -z "${EACH:-}" ] || id=$((601 + i))
    echo "Create(\"Granite_LightTank\", $((SX - 8 + 4 * (i % 5))), $((SZ - 8 + 4 * (i / 5))), 1, 0, $id);" >&3
  done
  sleep 2
  if [ -n "${EACH:-}" ]; then
    for i in $(seq 0 24); do echo "AddMoveOrder($((601 + i)), $GX, 0, $GZ, 0);" >&3; done
  else
    echo "AddMoveOrder(601, $GX, 0, $GZ, 0);" >&3
  fi
  t0=$(game_time)
  # Each on its own order: when all of them first stand within the reach
  # (in times the lone tank's time; watched up to six times it).
  last=""
  until awk -v t="$(times_lone)" 'BEGIN { exit !(t >= 3) }'; do
    alive
    if [ -n "${EACH:-}" ] && [ -z "$last" ]; then all_near || sleep 0.1; else sleep 0.2; fi
  done
  seen=$(tanks)
  count=$(echo "$seen" | grep -c . || true)
  near=$(echo "$seen" | within "$NEAR")
  far=$(echo "$seen" | within "$FAR")
  if [ -n "${EACH:-}" ]; then
    until [ -n "$last" ] || all_near; do
      alive
      awk -v t="$(times_lone)" 'BEGIN { exit !(t > 6) }' && last=never
    done
    lasts+=("$last")
  fi
  printf 'run %d on %s: lone tank %.1f s; at three times that, of %d tanks %d within %s, %d within %s%s\n' \
    "$run" "$MAP" "$lone" "$count" "$near" "$NEAR" "$far" "$FAR" "${last:+; all within $NEAR first at $last times}"
  [ -z "${SHOW_FAR:-}" ] || echo "$seen" | awk -v gx="$GX" -v gz="$GZ" -v r="$NEAR" \
    '{ d = sqrt(($1 - gx) ^ 2 + ($2 - gz) ^ 2); if (d >= r) printf "  far: %s %s (%.1f)\n", $1, $2, d }'
  results+=("$near")
  echo 'Quit();' >&3
  exec 3>&-
  wait "$game" 2>/dev/null || true
  game=""
done
sorted=$(printf '%s\n' "${results[@]}" | sort -n)
printf '%s%s, within %s at three times the lone time: min %s / median %s / max %s of 25 (load %s)\n' "$MAP" "${EACH:+ (each its own order)}" "$NEAR" \
  "$(echo "$sorted" | head -1)" "$(echo "$sorted" | sed -n "$(((RUNS + 1) / 2))p")" "$(echo "$sorted" | tail -1)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "${EACH:-}" ]; then
  sorted=$(printf '%s\n' "${lasts[@]}" | sed 's/never/inf/' | sort -g | sed 's/inf/never/')
  printf '%s (each its own order), all within %s first at min %s / median %s / max %s times the lone time\n' "$MAP" "$NEAR" \
    "$(echo "$sorted" | head -1)" "$(echo "$sorted" | sed -n "$(((RUNS + 1) / 2))p")" "$(echo "$sorted" | tail -1)"
fi
