#!/usr/bin/env bash
# The speed figures of the game side by side, from one run: each benchmark
# of the list below runs once, one after the other, and at the end one table
# gives every figure (min / median / max over its repetitions) beside the
# goal it is held to and the machine's load while it ran.
#   bench/speed_figures.sh [build folder]
# Environment: ROUNDS (repetitions of the game scripts, default 5);
# BOTH_PAGE_SETTINGS=1 also runs the start-up with the kernel giving large
# pages to every big block ("always") and restores the setting after (needs
# root; otherwise the start-up runs on the setting the machine has); ONLY=
# a space-separated list of figure names (cells exits paths startup crowd
# group project speed) to run some of them. The full list takes about 25
# minutes on 8 shared cores. Logs of every run go to FIGURES_LOGS (default a
# temporary folder, kept and named at the end).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-build}" && pwd)
ROUNDS=${ROUNDS:-5}
ONLY=${ONLY:-cells exits paths startup crowd group project speed}
logs=${FIGURES_LOGS:-$(mktemp -d /tmp/tessarak_figures_XXXXXX)}
mkdir -p "$logs"
summary="$logs/summary"
: > "$summary"
load() { cut -d' ' -f1-3 /proc/loadavg; }
want() { [[ " $ONLY " == *" $1 "* ]]; }
xrun() { xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" "$@"; }

# row <figure> <goal> <value>: one line of the table.
row() { printf '%-70s | %-22s | %s\n' "$1" "$3" "$2" >> "$summary"; }
# The min / median / max of a counter over the repetitions of the runs
# named <pattern> (a regular expression matched at the start of the name).
counter() {  # results, run-name pattern, counter
  python3 - "$@" <<'PY'
import json, re, sys
runs = json.load(open(sys.argv[1])).get("benchmarks", [])
v = sorted(r[sys.argv[3]] for r in runs if r.get("run_type") == "iteration"
           and re.match(sys.argv[2], r["run_name"]) and sys.argv[3] in r)
print(f"{v[0]:.2f} / {v[(len(v) - 1) // 2]:.2f} / {v[-1]:.2f}" if v else "no figure")
PY
}
bench() {  # name, log, arguments...
  local name=$1 log=$2
  shift 2
  echo "== $name $* (load $(load))"
  BENCH_JSON="$logs/$log.json" "$here/run.sh" "$name" "$BUILD" "$@" 2>&1 | tee "$logs/$log.log" | grep -a -E "^load|ratios|vs_|over_" || true
}

if want cells; then
  bench cell_map_bench cells
  for c in 1024/30 1024/200 256/30; do
    row "cell map's tick, ${c%/*} a side, ${c#*/} units: whole walk / ours" "above 1 (pays only for changes)" \
      "$(counter "$logs/cells.json" "CellMapTick/$c" tick_vs_whole_walk)"
  done
fi
if want exits; then
  bench factory_exit_bench exits --benchmark_filter=BM_ExitsOnAChangingMap
  for n in 1 8; do
    row "a factory's way out, $n place(s) a change: labelled whole / ours" "above 1 (labels once per change)" \
      "$(counter "$logs/exits.json" "BM_ExitsOnAChangingMap/$n" vs_whole_labelling)"
  done
fi
if want paths; then
  bench path_bench paths --benchmark_filter=BM_PathRandom
  python3 - "$logs/paths.json" <<'PY' | while IFS='|' read -r name label; do
import json, sys
seen = []
for r in json.load(open(sys.argv[1])).get("benchmarks", []):
    key = (r["run_name"], r.get("label", ""))
    if r.get("run_type") == "iteration" and "vs_textbook" in r and key not in seen:
        seen.append(key)
for name, label in sorted(seen):
    print(f"{name}|{label}")
PY
    row "path search, $label: textbook / ours" "at least 1.5 on every map kind" \
      "$(counter "$logs/paths.json" "$name\$" vs_textbook)"
  done
fi
if want startup; then
  settings=("$(sed -E 's/.*\[(.*)\].*/\1/' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo unknown)")
  was=${settings[0]}
  if [ -n "${BOTH_PAGE_SETTINGS:-}" ] && [ -w /sys/kernel/mm/transparent_hugepage/enabled ]; then
    settings=(madvise always)
  fi
  for s in "${settings[@]}"; do
    if [ "$s" != "$was" ] || [ ${#settings[@]} -gt 1 ]; then
      echo "$s" > /sys/kernel/mm/transparent_hugepage/enabled
    fi
    echo "== startup_time.sh (large pages: $s; load $(load))"
    xrun "$here/app/startup_time.sh" "$BUILD" "$((ROUNDS + 2))" 2>&1 | tee "$logs/startup_$s.log" | tail -3
    row "start-up under X, large pages $s: game / minimal program" "within 1.5" \
      "$(grep -a "game / baseline: " "$logs/startup_$s.log" | head -1 | sed -E 's/.*min ([0-9.]+) +median ([0-9.]+) +max ([0-9.]+)/\1 \/ \2 \/ \3/')"
  done
  [ "$(sed -E 's/.*\[(.*)\].*/\1/' /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo "$was")" = "$was" ] ||
    echo "$was" > /sys/kernel/mm/transparent_hugepage/enabled
fi
if want crowd; then
  bench unit_tick_bench crowd --benchmark_filter=BM_PerUnitAt4000Over250
  row "scene tick per unit, 4,000 units / 250" "within 1.2" "$(counter "$logs/crowd.json" BM_PerUnit over_250)"
fi
if want group; then
  for m in Skerry FourWinds; do
    for e in "" 1; do
      echo "== group_move.sh MAP=$m${e:+ EACH=1} (load $(load))"
      MAP=$m EACH=$e "$here/app/group_move.sh" "$BUILD" "$ROUNDS" 2>&1 | tee "$logs/group_$m$e.log" | tail -2
      line=$(grep -a "at three times the lone time: min" "$logs/group_$m$e.log" | tail -1)
      goal="23 of 25 within 15"
      [ "$m" = FourWinds ] && goal="24 of 25 within 13.2"
      [ -n "$e" ] && goal="25 of 25 within 30"
      row "group move on $m${e:+, each its own order}" "$goal" \
        "$(echo "$line" | sed -E 's/.*min ([0-9]+) \/ median ([0-9]+) \/ max ([0-9]+).*/\1 \/ \2 \/ \3/')"
      [ -z "$e" ] || row "group move on $m, each its own order: all within 30 first, times the lone time" "" \
        "$(grep -a "all within 30 first at min" "$logs/group_$m$e.log" | tail -1 | sed -E 's/.*min ([0-9.a-z]+) \/ median ([0-9.a-z]+) \/ max ([0-9.a-z]+).*/\1 \/ \2 \/ \3/')"
    done
  done
fi
if want project; then
  bench packed_project_bench project --benchmark_filter=LoadVsRead
  row "packed project (the demo): load / read of its bytes" "nearer the read (was 21.6 to 27.8)" \
    "$(counter "$logs/project.json" "BM_LoadVsRead/0" load_over_read)"
  row "packed project (the demo): a load's time, ms" "" "$(counter "$logs/project.json" "BM_LoadVsRead/0" load_ms)"
  left=$(find /tmp -maxdepth 1 -newer "$logs/summary" -name 'tessarak_geom_bench_*' 2>/dev/null | wc -l)
  bench geometry_bench geometry --benchmark_min_time=0.01
  after=$(find /tmp -maxdepth 1 -newer "$logs/summary" -name 'tessarak_geom_bench_*' 2>/dev/null | wc -l)
  row "geometry bench: folders left behind" "none" "$((after - left))"
fi
if want speed; then
  echo "== game_speed.sh, four computer players at speed 100000, the first 30 game minutes (load $(load))"
  UNTIL=1800 GAME_SPEED=100000 "$here/app/game_speed.sh" "$BUILD" 10 "$ROUNDS" 2>&1 | tee "$logs/speed.log" | tail -1
  row "four computer players on FourWinds, first 30 minutes, times real time" "at least 300" \
    "$(tail -1 "$logs/speed.log" | sed -E 's/min \/ median \/ max: ([0-9.]+ \/ [0-9.]+ \/ [0-9.]+).*/\1/')"
fi

echo
echo "Figures side by side (min / median / max; load at the end $(load)); logs in $logs:"
printf '%-70s | %-22s | %s\n' "figure" "measured" "goal"
cat "$summary"
