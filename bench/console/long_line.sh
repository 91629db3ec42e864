#!/usr/bin/env bash
# How long a long console line holds the game program: Autoexec.cfg echoes a
# line of N letters, and the script times the program from its start until
# it answers a command typed after Autoexec.cfg ran, against the same run
# with a line of ten letters. Each size three times, in turns.
#   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" \
#     bench/console/long_line.sh [build folder] [sizes...]
# The sizes: 100000 and 1000000 letters by default.
set -uo pipefail
BUILD=$(cd "${1:-build}" && pwd)
shift $(($# > 0 ? 1 : 0))
if [ $# -gt 0 ]; then SIZES=("$@"); else SIZES=(100000 1000000); fi
tmp=$(mktemp -d /tmp/tessarak_long_line_XXXXXX)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
export TESSARAK_HEADLESS_DIALOGS=1 SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
[ -n "${DISPLAY:-}" ] || export SDL_VIDEODRIVER=offscreen
d=$tmp/game
mkdir -p "$d/System" "$d/home" "$d/Tessarak"
ln -s "$BUILD/install/System/Tessarak" "$d/System/Tessarak"
cp -r "$BUILD/install/Tessarak/." "$d/Tessarak/"
mkdir -p "$d/Tessarak/Scripts"

# run N: seconds from the start until the command typed after Autoexec.cfg
# is answered.
run() {
  { printf 'echo("'; head -c "$1" /dev/zero | tr '\0' 'a'; printf '");\necho("autoexec ran");\n'; } \
    >"$d/Tessarak/Scripts/Autoexec.cfg"
  rm -f "$d/in" "$d/out"
  mkfifo "$d/in"
  local start
  start=$(date +%s.%N)
  (cd "$d/System" && XDG_CONFIG_HOME=$d/home XDG_DATA_HOME=$d/home exec ./Tessarak <"$d/in" >"$d/out" 2>&1) &
  pid=$!
  exec {fd}>"$d/in"
  for _ in $(seq 3000); do grep -aq "^autoexec ran" "$d/out" 2>/dev/null && break; sleep 0.1; done
  echo 'echo("answered");' >&"$fd"
  for _ in $(seq 3000); do grep -aq "^answered" "$d/out" 2>/dev/null && break; sleep 0.1; done
  local took
  took=$(echo "$(date +%s.%N) - $start" | bc)
  grep -aq "^answered" "$d/out" || took="(no answer in 300 s)"
  echo 'Quit();' >&"$fd"
  exec {fd}>&-
  for _ in $(seq 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  echo "$took"
}

for round in 1 2 3; do
  base=$(run 10)
  line="round $round: 10 letters ${base} s"
  for n in "${SIZES[@]}"; do line+=", $n letters $(run "$n") s"; done
  echo "$line"
done
