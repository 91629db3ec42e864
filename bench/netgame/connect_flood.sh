#!/usr/bin/env bash
# A game server (the game program hosting Skerry) under floods of CONNECTs
# from senders without a link (tools' nwe_hostile --strangers: the form a
# game's first datagrams take, from many ports of 127.0.0.1, never reading
# what comes back, as senders with forged addresses), measured from outside:
#  lobby:   WRONG CONNECTs of another protocol version at WRONG_RATE a second
#           (400,000 at 20,000), a real client joining while they come: the
#           host's memory idle, at its peak and 30 s after, the "Refused a
#           client" lines it printed, and how long answers went on arriving
#           after the flood;
#  forged:  FORGED CONNECTs of the protocol's version, each from a port of
#           its own (2,000 at 4,000 a second), a real client joining while
#           they come: memory, and the "Client connected" lines (the real
#           client's alone);
#  join:    the real client joining without a flood (what the host's memory
#           does for a join alone);
#  running: RUN_RATE CONNECTs a second for RUN_SECONDS (38,000 for 20 s) at
#           a running game of the host and a joined client: memory, the
#           longest time between two frames reported by each machine during
#           the flood and before it, and the frames compared.
# Every machine prints its sync CRC every frame, and the script notes when
# each line came. The host and the real client are new programs for each
# phase.
#   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" \
#     bench/netgame/connect_flood.sh [build folder]
# A loaded machine: CPUS=0,1 pins the programs and the flood to those cores
# and LOAD=N starts N busy loops on them. PHASES="lobby forged join running"
# chooses the phases; HOSTILE names another flooding program (this build's
# nwe_hostile by default, to measure an older game program with it).
set -uo pipefail
BUILD=$(cd "${1:-build}" && pwd)
SYS=$BUILD/install/System
WRONG=${WRONG:-400000} WRONG_RATE=${WRONG_RATE:-20000}
FORGED=${FORGED:-2000} FORGED_RATE=${FORGED_RATE:-4000}
RUN_RATE=${RUN_RATE:-38000} RUN_SECONDS=${RUN_SECONDS:-20}
PHASES=${PHASES:-lobby forged join running}
HOSTILE=${HOSTILE:-$SYS/nwe_hostile}
tmp=$(mktemp -d /tmp/tessarak_connect_flood_XXXXXX)
busy=()
pid_host='' pid_client=''
stop_all() {
  for p in "${busy[@]}" $pid_host $pid_client; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap 'stop_all; [ -n "${KEEP:-}" ] && echo "kept $tmp" || rm -rf "$tmp"' EXIT
export TESSARAK_HEADLESS_DIALOGS=1 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
[ -n "${DISPLAY:-}" ] || export SDL_VIDEODRIVER=offscreen
pin=()
[ -n "${CPUS:-}" ] && pin=(taskset -c "$CPUS")
echo "load: $(uptime)"
for _ in $(seq "${LOAD:-0}"); do
  "${pin[@]}" bash -c 'while :; do :; done' &
  busy+=($!)
done

# game NAME SCRIPT: the game program in an installation of its own under
# $tmp/NAME, commands from the fifo NAME/in, every line of its output
# stamped with the time it came (NAME/out); its process id in pid_NAME.
game() {
  local d=$tmp/$1 fd
  rm -rf "$d"
  mkdir -p "$d/System" "$d/home"
  ln -s "$SYS/Tessarak" "$d/System/Tessarak"
  cp -r "$BUILD/install/Tessarak" "$d/Tessarak"
  mkdir -p "$d/Tessarak/Scripts"
  printf '%s\n' "$2" >"$d/Tessarak/Scripts/Autoexec.cfg"
  mkfifo "$d/in"
  (cd "$d/System" && exec env XDG_CONFIG_HOME="$d/home" XDG_DATA_HOME="$d/home" "${pin[@]}" ./Tessarak \
    <"$d/in" > >(while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$d/out") 2>&1) &
  eval "pid_$1=$!"
  exec {fd}>"$d/in"
  eval "fd_$1=$fd"
}
# end NAME: Quit, and the process ended by its id if it is still there 30 s later.
end() {
  local p="pid_$1" f="fd_$1"
  say "$1" "Quit();"
  for _ in $(seq 300); do kill -0 "${!p}" 2>/dev/null || break; sleep 0.1; done
  kill "${!p}" 2>/dev/null
  exec {f}>&-
}
say() { local v="fd_$1"; echo "$2" >&"${!v}"; }
waitfor() { # NAME TEXT SECONDS
  for _ in $(seq $(($3 * 10))); do grep -q -- "$2" "$tmp/$1/out" 2>/dev/null && return 0; sleep 0.1; done
  echo "no \"$2\" from $1 within $3 s" >&2
  return 1
}
mem() { awk '/VmRSS/{r=$2} /VmHWM/{h=$2} END{printf "%.0f MB now, %.0f MB at the peak", r/1024, h/1024}' "/proc/$1/status"; }
# The longest time between two sync CRC lines of a machine within [from, to].
stood() {
  awk -v from="$2" -v to="$3" '/ Sync CRC of frame / && $1 >= from && $1 <= to {
      if (last) { d = $1 - last; if (d > most) most = d } last = $1 } END { printf "%.2f", most }' "$tmp/$1/out"
}
crcs() { awk '/ Sync CRC of frame / { f = $6; sub(":", "", f); print f, $7 }' "$tmp/$1/out" | sort -k1,1; }
flood() { # COUNT RATE PORTS VERSION-HEX LISTEN
  "${pin[@]}" "$HOSTILE" --remote "127.0.0.1:$port" --strangers "$1:$2" --ports "$3" --id 81 \
    --payload "${4}00" --listen "$5"
}

# host_and_client: a host of Skerry and a real client started; the client
# does not connect yet.
host_and_client() {
  port=$((40000 + RANDOM % 20000))
  game host "Name(\"Hosty\"); GameMode(GM_Multi); StartServer($port); Map(\"Skerry\"); dbg_SyncCrc(1);"
  waitfor host "Server started on port $port" 60 || exit 1
  game client "nw_ClientPort(0); Name(\"Clienty\"); dbg_SyncCrc(1);"
  waitfor client "Benchmark speed" 60 || exit 1
  sleep 2
  hostpid=$pid_host
}
joined() { waitfor host "Clienty entered the game" "$1" >/dev/null 2>&1 && echo "joined" || echo "did NOT join"; }

for phase in $PHASES; do
  case $phase in
    lobby)
      host_and_client
      echo "== lobby: $WRONG CONNECTs of another version at $WRONG_RATE a second from 256 ports"
      echo "host idle: $(mem "$hostpid")"
      flood "$WRONG" "$WRONG_RATE" 256 0c000000 30 >"$tmp/flood" &
      flooder=$!
      sleep 5
      say client "Connect(\"127.0.0.1:$port\");"
      wait $flooder
      cat "$tmp/flood"
      echo "host after the flood and 30 s of answers: $(mem "$hostpid")"
      echo "real client: $(joined 60); \"Refused a client\" lines: $(grep -c 'Refused a client from' "$tmp/host/out")," \
        "counted as not shown: $(grep 'Refused a client' "$tmp/host/out" | grep -o -E '[0-9]+ more' | awk '{s += $1} END {print s + 0}')"
      grep -m 3 -E 'Raw message' "$tmp/host/out" | cut -d' ' -f2-
      ;;
    forged)
      host_and_client
      echo "== lobby: $FORGED forged CONNECTs of the protocol's version at $FORGED_RATE a second, each from a port of its own"
      echo "host idle: $(mem "$hostpid")"
      ( sleep 0.2; say client "Connect(\"127.0.0.1:$port\");" ) &
      flood "$FORGED" "$FORGED_RATE" "$FORGED" 0d000000 0
      echo "host right after: $(mem "$hostpid")"
      echo "real client: $(joined 60)"
      sleep 10
      echo "host 10 s later: $(mem "$hostpid"); \"Client connected\" lines: $(grep -c 'Client connected' "$tmp/host/out")"
      ;;
    join)
      host_and_client
      echo "== lobby: a real client joins, no flood"
      echo "host idle: $(mem "$hostpid")"
      say client "Connect(\"127.0.0.1:$port\");"
      echo "real client: $(joined 60)"
      sleep 10
      echo "host 10 s later: $(mem "$hostpid")"
      ;;
    running)
      host_and_client
      say client "Connect(\"127.0.0.1:$port\");"
      waitfor host "Clienty entered the game" 60 || exit 1
      for _ in $(seq 60); do
        say host "StartGame();"
        sleep 2
        grep -q "Initializing Game" "$tmp/host/out" && break
      done
      waitfor client "Sync CRC of frame" 120 || exit 1
      sleep 10
      echo "== running game: $RUN_RATE CONNECTs a second for $RUN_SECONDS s"
      echo "host before: $(mem "$hostpid")"
      before=$EPOCHREALTIME
      sleep 10
      start=$EPOCHREALTIME
      flood "$((RUN_RATE * RUN_SECONDS))" "$RUN_RATE" 256 0d000000 0
      end=$EPOCHREALTIME
      sleep 10
      echo "host 10 s after: $(mem "$hostpid")"
      for m in host client; do
        echo "$m: frames stood at most $(stood $m "$before" "$start") s in the 10 s before," \
          "$(stood $m "$start" "$end") s during the flood, $(stood $m "$end" "$EPOCHREALTIME") s after"
      done
      crcs host >"$tmp/host.crc"
      crcs client >"$tmp/client.crc"
      echo "frames compared: $(join "$tmp/host.crc" "$tmp/client.crc" | wc -l)," \
        "differ: $(join "$tmp/host.crc" "$tmp/client.crc" | awk '$2 != $3' | wc -l);" \
        "links lost: $(cat "$tmp/host/out" "$tmp/client/out" | grep -c -E 'timed out|Connection to server was lost')"
      ;;
  esac
  end client
  end host
done
echo "load: $(uptime)"
