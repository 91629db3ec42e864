#!/usr/bin/env bash
# The master server under forged CONNECTs: FORGED CONNECT datagrams, RATE a
# second, each from an address of its own that never reads an answer (as a
# sender with a forged source address), while PROBES honest chat users
# connect one after another over the flood's time (tessarak_master_load
# --forged). Prints the master's memory idle, at its peak and 10 s after the
# flood, its CPU during the flood, how long the probes waited for their
# answers, and the master's own count of its links and of the CONNECTs it
# answered whose senders it has not heard from since. Exits 1 when a probe
# was not accepted or waited more than 0.5 s, when a forged CONNECT made a
# link, or when such records were still there 10 s after the flood.
# Usage: bench/netgame/master_forged.sh [build/install/System] [FORGED] [RATE] [PROBES]
set -u
SYS=${1:-build/install/System}
FORGED=${2:-8000}
RATE=${3:-4000}
PROBES=${4:-20}
out=$(mktemp)
load_out=$(mktemp)
"$SYS/tessarak_master" --port 0 --status 1 >"$out" &
pid=$!
trap 'kill $pid 2>/dev/null; rm -f "$out" "$load_out"' EXIT
for _ in $(seq 100); do grep -q LISTENING "$out" && break; sleep 0.05; done
port=$(awk '/LISTENING/{print $3}' "$out")
mem() { awk '/VmRSS/{r=$2} /VmHWM/{h=$2} END{printf "rss=%.1fMB peak=%.1fMB", r/1024, h/1024}' /proc/$pid/status; }
cpu() { awk '{print $14 + $15}' /proc/$pid/stat; }
hz=$(getconf CLK_TCK)
failed=0
echo "master on port $port, idle: $(mem)"
c0=$(cpu)
t0=$(date +%s.%N)
flood=$(awk -v f="$FORGED" -v r="$RATE" 'BEGIN{printf "%d", f / r + 3}')
ramp=$(awk -v f="$FORGED" -v r="$RATE" 'BEGIN{printf "%.2f", f / r}')
"$SYS/tessarak_master_load" --remote "127.0.0.1:$port" --servers 0 --users "$PROBES" --ramp "$ramp" \
  --forged "$FORGED" --forged-rate "$RATE" --seconds "$flood" >"$load_out"
c1=$(cpu)
t1=$(date +%s.%N)
cat "$load_out"
grep -q "CONNECTED servers=0 users=$PROBES " "$load_out" || { echo "FAILED: a probe was not accepted"; failed=1; }
awk '/^WAITED/{split($2, w, "="); exit !(w[2] <= 0.5)}' "$load_out" || { echo "FAILED: a probe waited more than 0.5 s"; failed=1; }
echo "after the flood: $(mem)"
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$hz" \
  'BEGIN{printf "master CPU during the flood: %.1f%% of one core over %.1f s\n", 100*(c1-c0)/hz/(t1-t0), t1-t0}'
# Status: SERVERS a USERS b CHANNELS c REFUSED d LINKS e UNANSWERED f AT t
grep '^SERVERS' "$out" | awk '$10 > l {l = $10} $12 > u {u = $12} END{printf "most links: %d, most CONNECTs answered and not heard from since: %d\n", l, u}'
grep '^SERVERS' "$out" | awk -v p="$PROBES" '$10 > p {bad = 1} END{exit bad}' || { echo "FAILED: a forged CONNECT made a link"; failed=1; }
# The status lines' spacing (asked for every second).
grep '^SERVERS' "$out" | awk '{t = $14} NR > 1 {d = t - last; if (d > most) most = d} {last = t} END{printf "status lines at most %.2f s apart\n", most}'
sleep 10
echo "10 s later: $(mem)"
last=$(grep '^SERVERS' "$out" | tail -n 1)
echo "$last"
echo "$last" | awk '{exit !($12 == 0)}' || { echo "FAILED: records of CONNECTs answered are left"; failed=1; }
exit $failed
