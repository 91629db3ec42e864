#!/usr/bin/env bash
# A headless skirmish saved after <save at> ticks, loaded in new processes
# and run on to <until>: each loaded game's sync CRC after every tick equals
# the one of the game that kept running.
#   saved_skirmish.sh <saved_skirmish program> <save at> <until> [<loads> [<busy loops>]]
# With busy loops, every game and that many loops that spin without end
# share one core (the first the process may use), so the games run on a
# loaded machine: their ticks come late and unevenly.
set -euo pipefail
program=$1 at=$2 until=$3 loads=${4:-1} busy=${5:-0}
dir=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT
run=()
if [ "$busy" -gt 0 ]; then
  core=$(taskset -pc $$ | sed 's/.*: *//; s/[,-].*//')
  run=(taskset -c "$core")
  for ((i = 0; i < busy; ++i)); do
    "${run[@]}" bash -c 'while :; do :; done' &
    pids+=($!)
  done
fi
"${run[@]}" "$program" play "$dir" "$at" "$until" >"$dir/play.txt"
saved=$(awk '$1 == "saved" { print $2 }' "$dir/play.txt")
if [ -z "$saved" ]; then
  echo "the game was not saved"
  exit 1
fi
awk -v s="$saved" '$1 != "saved" && $1 + 0 > s' "$dir/play.txt" >"$dir/kept.txt"
for ((n = 1; n <= loads; ++n)); do
  "${run[@]}" "$program" load "$dir" "$until" >"$dir/load$n.txt"
  if ! diff -q "$dir/kept.txt" "$dir/load$n.txt" >/dev/null; then
    echo "saved after tick $saved; load $n differs:"
    diff "$dir/kept.txt" "$dir/load$n.txt" | head -20
    exit 1
  fi
done
echo "saved after tick $saved; $loads load(s), $(wc -l <"$dir/kept.txt") ticks to $until alike" \
  "($busy busy loop(s) on the same core), $(stat -c %s "$dir/Save/skirmish") bytes"
