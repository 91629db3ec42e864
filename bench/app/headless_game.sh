# Sourced by the headless benchmark scripts of the game program: the game
# built under $BUILD in a temporary installation ($tmp, removed on exit,
# with the game $game stopped; $KEEP_OUT, when set, gets a copy of its
# output $tmp/out), headless (no X server: SDL's offscreen video), its
# Autoexec.cfg the text given.
#   headless_game_setup NAME AUTOEXEC
headless_game_cleanup() {
  [ -n "$game" ] && kill "$game" 2>/dev/null || true
  if [ -n "${KEEP_OUT:-}" ]; then cp "$tmp/out" "$KEEP_OUT" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
headless_game_setup() {
  tmp=$(mktemp -d "/tmp/tessarak_$1_XXXXXX")
  game=""
  trap headless_game_cleanup EXIT
  [ -e "$BUILD/install/System/Tessarak" ] || { echo "the game is not installed under $BUILD/install" >&2; exit 1; }
  mkdir -p "$tmp/System" "$tmp/home"
  ln -s "$BUILD/install/System/Tessarak" "$tmp/System/Tessarak"
  cp -r "$BUILD/install/Tessarak" "$tmp/Tessarak"
  mkdir -p "$tmp/Tessarak/Scripts"
  unset DISPLAY
  export XDG_CONFIG_HOME="$tmp/home" XDG_DATA_HOME="$tmp/home" TESSARAK_HEADLESS_DIALOGS=1
  export SDL_AUDIODRIVER=dummy ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1 SDL_VIDEODRIVER=offscreen
  printf '%s\n' "$2" >"$tmp/Tessarak/Scripts/Autoexec.cfg"
}
# The game of $tmp started anew on a fresh output ($tmp/out), its commands
# written to descriptor 3, once it echoed "measure from here" (a minute at
# most); headless or not, as the script set it up.
headless_game_start() {
  rm -f "$tmp/in" "$tmp/out"
  mkfifo "$tmp/in"
  (cd "$tmp/System" && exec ./Tessarak <"$tmp/in" >"$tmp/out" 2>&1) &
  game=$!
  exec 3>"$tmp/in"
  for _ in $(seq 600); do grep -aq "measure from here" "$tmp/out" 2>/dev/null && break; sleep 0.1; done
}
# The game's output after the byte offset, once it holds the text (the
# seconds given at most, 10 without).
#   after OFFSET TEXT [SECONDS]
after() {
  for _ in $(seq $((${3:-10} * 20))); do
    tail -c +"$(($1 + 1))" "$tmp/out" | grep -aq "$2" && break
    sleep 0.05
  done
  tail -c +"$(($1 + 1))" "$tmp/out"
}
