#!/usr/bin/env bash
# Three game programs play a network game on Skerry through impairment relays
# of their own (tools' nwe_relay), one between each client and the host, for
# some minutes, and their worlds are compared frame by frame: each prints the
# sync CRC of every fifteenth frame. The players give their tanks new goals
# every 20 seconds. At the end: the frames compared and those that differ,
# the resyncs, the links lost and what the relays did.
#   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" \
#     bench/netgame/impaired_games.sh [build folder] [minutes] [loss] [duplicate] [delay] [corrupt]
# The defaults: 10 minutes, loss 0.05, duplicate 0.03, delay 0.03, corrupt 0.01;
# RELAY names another relay program than the build's own; MAP another map
# than Skerry; AI=1 adds a computer player on the host; DELAY_MS=MIN:MAX the
# relays' hold-back (2:6 ms by default).
# A loaded machine: CPUS=0,1 pins the programs and relays to those cores, and
# LOAD=N starts N busy loops on the same cores. Every second the script notes
# each machine's last reported frame; at the end it says the longest time a
# machine's frames stood and the game time covered (frames at 15 a second)
# against the wall time. PACE=1 makes them count: the run fails when a
# machine's frames stood for more than 30 s or the game covered less than a
# third of the wall time. GAME_SECONDS=N runs the game until the host's
# frames cover N seconds of game time instead of for the minutes given (a
# busier machine takes the longer); PACE=1 then fails the run only when a
# machine's frames stood for more than 30 s.
# OUTAGE=ON:OFF cuts each client's link whole for ON seconds after every OFF
# seconds once the game runs (the relays' --outage; both clients at once);
# the run goes on until the last cut has ended and OFF seconds more. At the
# end: how many outages each client came through (a link lost during an
# outage or in the OFF seconds after it counts against that outage).
set -uo pipefail
BUILD=$(cd "${1:-build}" && pwd)
MINUTES=${2:-10}
LOSS=${3:-0.05} DUP=${4:-0.03} DELAY=${5:-0.03} CORRUPT=${6:-0.01}
MAP=${MAP:-Skerry}
tmp=$(mktemp -d /tmp/tessarak_impaired_XXXXXX)
pids=()
busy=()
cleanup() {
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export TESSARAK_HEADLESS_DIALOGS=1 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
[ -n "${DISPLAY:-}" ] || export SDL_VIDEODRIVER=offscreen
port=$((40000 + RANDOM % 20000))
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")
relay_delay=()
[ -n "${DELAY_MS:-}" ] && relay_delay=(--delay-ms "$DELAY_MS")
[ -n "${OUTAGE:-}" ] && relay_delay+=(--outage "$OUTAGE")
relay_pids=()

# start NAME SCRIPT: a game program in an installation of its own, its
# standard input the fifo NAME/in.
start() {
  local d=$tmp/$1
  mkdir -p "$d/System" "$d/home" "$d/Tessarak"
  ln -s "$BUILD/install/System/Tessarak" "$d/System/Tessarak"
  cp -r "$BUILD/install/Tessarak/." "$d/Tessarak/"
  mkdir -p "$d/Tessarak/Scripts"
  printf '%s\n' "$2" > "$d/Tessarak/Scripts/Autoexec.cfg"
  mkfifo "$d/in"
  (cd "$d/System" && XDG_CONFIG_HOME=$d/home XDG_DATA_HOME=$d/home exec "${pin[@]}" ./Tessarak <"$d/in" >"$d/out" 2>&1) &
  pids+=($!)
  eval "pid_$1=$!"
  eval "exec {fd_$1}>\"$d/in\""
}
say() { local v="fd_$1"; echo "$2" >&"${!v}"; }
wait_for() {  # NAME TEXT SECONDS
  for _ in $(seq $(($3 * 10))); do grep -q "$2" "$tmp/$1/out" 2>/dev/null && return 0; sleep 0.1; done
  echo "no \"$2\" from $1" >&2
  return 1
}

start host "Name(\"Hosty\"); GameMode(GM_Multi); StartServer($port); Map(\"$MAP\"); dbg_SyncCrc(15);"
wait_for host "Server started on port $port" 180 || exit 1
for c in one two; do
  "${pin[@]}" "${RELAY:-$BUILD/install/System/nwe_relay}" --server "127.0.0.1:$port" --loss "$LOSS" \
    --duplicate "$DUP" --delay "$DELAY" "${relay_delay[@]}" --corrupt "$CORRUPT" --seed $((RANDOM + 1)) \
    >"$tmp/relay_$c" 2>&1 &
  pids+=($!)
  relay_pids+=($!)
done
for c in one two; do
  for _ in $(seq 50); do grep -q RELAY "$tmp/relay_$c" && break; sleep 0.1; done
  start "$c" "nw_ClientPort(0); Name(\"Player$c\"); dbg_SyncCrc(15);"
done
for c in one two; do wait_for "$c" "Benchmark speed" 180 || exit 1; done
sleep 2
for c in one two; do say "$c" "Connect(\"$(awk '/RELAY/ {print $2}' "$tmp/relay_$c")\");"; done
for c in one two; do wait_for host "Player$c entered the game" 180 || exit 1; done
[ "${AI:-0}" = 1 ] && say host "AI_AddCommander();"
for _ in $(seq 60); do
  say host "StartGame();"
  sleep 2
  grep -q "Initializing Game" "$tmp/host/out" && break
done
wait_for host "Sync CRC of frame" 180 || exit 1
[ -n "${OUTAGE:-}" ] && for p in "${relay_pids[@]}"; do kill -USR1 "$p"; done
for _ in $(seq "${LOAD:-0}"); do
  "${pin[@]}" bash -c 'while :; do :; done' &
  busy+=($!)
done
rss() { local v="pid_$1"; awk '/^VmRSS/ {print int($2 / 1024)}' "/proc/${!v}/status" 2>/dev/null; }
# The last frame a machine reported (the wraps after 8191 counted by the caller).
last_frame() { grep -a '^Sync CRC of frame' "$tmp/$1/out" 2>/dev/null | tail -1 | awk '{sub(":", "", $5); print $5 + 0}'; }
declare -A seen since stood lost_at
started=$(date +%s)
for c in host one two; do seen[$c]=$(last_frame $c); since[$c]=$started; stood[$c]=0; done
# The host's frames since the watch began, the wraps after 8191 counted.
host_frames=0
# Each second or so: the machines' frames. A stand is the wall time from one
# change of a machine's last reported frame to the next (a report every 15
# frames, so a game at full speed stands a second between reports; the
# watch's own pace on a loaded machine adds to it).
watch() {
  local now f
  now=$(date +%s)
  if [ -n "${OUTAGE:-}" ]; then
    for c in one two; do
      [ -n "${lost_at[$c]:-}" ] && continue
      if grep -q -a -E "Connection to server was lost" "$tmp/$c/out" ||
         grep -q -a -E "Player$c timed out" "$tmp/host/out"; then
        lost_at[$c]=$(grep -c "begins" "$tmp/relay_$c")
      fi
    done
  fi
  for c in host one two; do
    f=$(last_frame $c)
    [ $((now - since[$c])) -gt "${stood[$c]}" ] && stood[$c]=$((now - since[$c]))
    if [ "$f" != "${seen[$c]}" ]; then
      if [ "$c" = host ] && [ -n "$f" ] && [ -n "${seen[$c]}" ]; then
        host_frames=$((host_frames + (f - seen[$c] + 8191) % 8191))
      fi
      seen[$c]=$f
      since[$c]=$now
    fi
  done
}
end=$((started + MINUTES * 60))
# Whether the run goes on: by the wall's minutes, or until the game time asked
# for is covered (a machine whose frames stand 30 s ends it as well).
going() {
  if [ -n "${GAME_SECONDS:-}" ]; then
    local c
    for c in host one two; do [ "${stood[$c]}" -le 30 ] || return 1; done
    [ $((host_frames / 15)) -lt "$GAME_SECONDS" ]
  else
    [ "$(date +%s)" -lt "$end" ]
  fi
}
next_order=0
while going; do
  if [ "$(date +%s)" -ge "$next_order" ]; then
    for c in host one two; do echo "$(rss $c)" >>"$tmp/$c.rss"; done
    x=$((RANDOM % 60 - 30)) z=$((RANDOM % 60 - 30))
    say host "AddMoveOrder(1$((RANDOM % 3 + 1)), $x, 0, $z, 0);"
    say one "AddMoveOrder(2$((RANDOM % 3 + 1)), $((-x)), 0, $((-z)), 0);"
    next_order=$(($(date +%s) + 20))
  fi
  watch
  sleep 1
done
if [ -n "${OUTAGE:-}" ]; then
  # No cut begins now; the one under way ends, and the clients are watched
  # for the OFF seconds after it as after every other.
  for p in "${relay_pids[@]}"; do kill -USR2 "$p"; done
  for c in one two; do
    while [ "$(grep -c begins "$tmp/relay_$c")" != "$(grep -c ends "$tmp/relay_$c")" ]; do
      watch
      sleep 1
    done
  done
  for _ in $(seq "${OUTAGE#*:}"); do
    watch
    sleep 1
  done
fi
sleep 5
wall=$(($(date +%s) - started))
for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done
busy=()
for c in host one two; do say "$c" "Quit();"; done
# Each program must end on its own within 30 s of its Quit.
quit_at=$(date +%s)
for c in host one two; do
  v="pid_$c"
  while kill -0 "${!v}" 2>/dev/null && [ $(($(date +%s) - quit_at)) -lt 30 ]; do sleep 0.2; done
  if kill -0 "${!v}" 2>/dev/null; then
    echo "$c: still running 30 s after Quit"
    ended_bad=1
  else
    echo "$c: ended $(($(date +%s) - quit_at)) s after Quit"
  fi
done

# The sync CRCs by frame, the wraps after 8191 counted.
crcs() {
  awk '/^Sync CRC of frame/ { f = $5 + 0; if (f < last) wrap += 8191; last = f; sub(":", "", $5); print f + wrap, $6 }' "$tmp/$1/out"
}
crcs host >"$tmp/host.crc"
result=0
echo "host: $(wc -l <"$tmp/host.crc") frames reported, the last $(tail -1 "$tmp/host.crc" | cut -d' ' -f1) ($(( $(tail -1 "$tmp/host.crc" | cut -d' ' -f1) / 15 )) s of game time)"
# The game time the run covered: the host's frames between the watch's start
# and its end, at 15 a second.
first=$(head -1 "$tmp/host.crc" | cut -d' ' -f1)
covered=$(( ($(tail -1 "$tmp/host.crc" | cut -d' ' -f1) - ${first:-0}) / 15 ))
echo "pace: ${covered} s of game time in ${wall} s of wall time; the longest time between two frame reports: host ${stood[host]} s, one ${stood[one]} s, two ${stood[two]} s"
for c in host one two; do
  grep -a -E "Waiting for|cannot catch up|catch up with the server" "$tmp/$c/out" | tr -d '\r' | sort | uniq -c | sed "s/^/$c: /" | head -20
done
if [ "${PACE:-0}" = 1 ]; then
  for c in host one two; do [ "${stood[$c]}" -le 30 ] || { echo "$c: frames stood ${stood[$c]} s"; result=1; }; done
  if [ -z "${GAME_SECONDS:-}" ]; then
    [ $((covered * 3)) -ge "$wall" ] || { echo "the game covered less than a third of the wall time"; result=1; }
  fi
fi
grep -q -E "Mission failed|died!" "$tmp/host/out" && echo "host: the game ended: $(grep -E "Mission failed|died!" "$tmp/host/out" | tr -d '\r' | tr '\n' ' ')"
for c in one two; do
  crcs "$c" >"$tmp/$c.crc"
  compared=$(join "$tmp/host.crc" "$tmp/$c.crc" | wc -l)
  differ=$(join "$tmp/host.crc" "$tmp/$c.crc" | awk '$2 != $3' | wc -l)
  echo "$c: $compared frames compared with the host's, $differ differ"
  # Every frame the host reported must be matched by the client's (the last
  # ten may be cut off by the Quit). A game the computer player wins ends
  # its sync lines early; on a starved machine the game runs slower than
  # real time: both are said, neither is a failure.
  [ "$differ" -eq 0 ] && [ "$compared" -ge $(($(wc -l <"$tmp/host.crc") - 10)) ] && [ "$compared" -gt 0 ] || result=1
done
for c in host one two; do
  echo "$c: resyncs $(grep -c 'Resyncing Game' "$tmp/$c/out"), links lost $(grep -c -E 'Connection to server was lost|timed out' "$tmp/$c/out")"
  grep -q -E 'Connection to server was lost|timed out' "$tmp/$c/out" && result=1
done
for c in host one two; do
  echo "$c: memory $(head -1 "$tmp/$c.rss") MB at the start, $(sort -n "$tmp/$c.rss" | tail -1) MB at most, $(tail -1 "$tmp/$c.rss") MB at the end"
done
[ -z "${ended_bad:-}" ] || result=1
for c in one two; do echo "relay $c: $(grep COUNTS "$tmp/relay_$c" | tail -1)"; done
if [ -n "${OUTAGE:-}" ]; then
  # A client came through each outage of its link before the one in or
  # after which its link was lost (the watch notes the outage under way or
  # last ended when the loss was first said).
  for c in one two; do
    n=$(grep -c "begins" "$tmp/relay_$c")
    if [ -n "${lost_at[$c]:-}" ]; then
      echo "outages on $c's link: came through $((lost_at[$c] - 1)) of ${lost_at[$c]}; lost in or after outage ${lost_at[$c]}"
    else
      echo "outages on $c's link: came through $n of $n"
    fi
  done
fi
exit $result
