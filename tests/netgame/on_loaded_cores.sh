#!/bin/bash
# Runs a command on two cores shared with busy loops (a loaded machine):
#     on_loaded_cores.sh <cores> <busy loops> <command...>
# e.g. on_loaded_cores.sh 0,1 4 ./netgame_hostile_test --gtest_filter=...
# The loops are pinned to the same cores and end with the command.
set -u
cores=$1
loops=$2
shift 2
busy=()
cleanup() { for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done; }
trap cleanup EXIT
for ((i = 0; i < loops; ++i)); do
  taskset -c "$cores" bash -c 'while :; do :; done' &
  busy+=($!)
done
taskset -c "$cores" "$@"
