#!/usr/bin/env bash
# The game protocol's payload fuzz targets side by side at CI's options:
# each runs `-seed=1` for SECONDS (60) from a fresh copy of the tree's
# corpus, two at a time (fuzz_netpayloads beside BEFORE, if given, else
# alone; fuzz_netsession beside fuzz_mapobjects, the rate of the others),
# REPS times (2); then each replays the tree's corpus alone (`-runs=0`, five
# times). Per run: the load before and after, libFuzzer's last line (inputs,
# edges as cov, features as ft, inputs a second) and the edges reached in
# the handlers' files.
#
#   bench/netgame/fuzz_rates.sh <build-fuzz> [BEFORE binary]
#
# BEFORE is another build's fuzz_netpayloads (a baseline), copied aside
# before the build changed it. With ENTROPIC=1 the script instead runs
# fuzz_netpayloads with libFuzzer's entropic schedule beside it without
# (the targets' default), REPS times.
set -euo pipefail
build=$(cd "$1" && pwd)
before=${2:+$(cd "$(dirname "$2")" && pwd)/$(basename "$2")}
src=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${SECONDS_EACH:-60}
reps=${REPS:-2}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MALLOC_PERTURB_=165 TESSARAK_HEADLESS_DIALOGS=1 TESSARAK_BUILD=$build

# Covered and total edges of the handlers' files, from -print_coverage.
handler_edges() {
    awk '/^(UN)?COVERED_FUNC:/ && /netgame\/(client\/NetClient|server\/NetServer|server\/HostRequests|lobby\/ServerBrowser)\.cpp:/ {
        split($5, e, "/"); c += e[1]; t += e[2]
    } END { printf "%d/%d", c, t }' "$1"
}

run() {  # name binary corpus rep
    local dir=$work/c_$1_$4 log=$work/log_$1_$4
    cp -r "$src/tests/netgame/$3" "$dir"
    local l1 l2
    l1=$(cut -d' ' -f1 /proc/loadavg)
    $2 -seed=1 -max_total_time="$seconds" -print_coverage=1 "$dir" >"$log" 2>&1 || true
    l2=$(cut -d' ' -f1 /proc/loadavg)
    echo "$1 rep $4, load $l1 to $l2: $(grep -a 'DONE' "$log" | tail -1 | tr -s '\t ' ' ')" \
         "handler edges $(handler_edges "$log")"
    if grep -aq 'ERROR:\|SUMMARY:' "$log"; then echo "$1 rep $4 found a fault:"; grep -a 'ERROR:\|SUMMARY:' "$log"; fi
}

nets=$build/tests/netgame
if [ "${ENTROPIC:-0}" = 1 ]; then
    for rep in $(seq "$reps"); do
        run entropic "$nets/fuzz_netpayloads -entropic=1" corpus_netpayloads "$rep" &
        run plain "$nets/fuzz_netpayloads" corpus_netpayloads "$rep" &
        wait
    done
    exit 0
fi
for rep in $(seq "$reps"); do
    [ -n "$before" ] && run before "$before" corpus_netpayloads "$rep" &
    run netpayloads "$nets/fuzz_netpayloads" corpus_netpayloads "$rep" &
    wait
    run netsession "$nets/fuzz_netsession" corpus_netpayloads "$rep" &
    run mapobjects "$nets/fuzz_mapobjects" corpus_mapobjects "$rep" &
    wait
done
for i in 1 2 3 4 5; do
    for t in ${before:+before} netpayloads netsession; do
        bin=$nets/fuzz_$t
        [ "$t" = before ] && bin=$before
        "$bin" -seed=1 -runs=0 -print_coverage=1 "$src/tests/netgame/corpus_netpayloads" >"$work/r0" 2>&1
        echo "$t over the tree's corpus: $(grep -a 'INITED' "$work/r0" | tr -s '\t ' ' ')" \
             "handler edges $(handler_edges "$work/r0")"
    done
done
