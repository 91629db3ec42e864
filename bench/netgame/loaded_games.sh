#!/usr/bin/env bash
# The loaded and impaired network game, for as long as asked (7 minutes by
# default): FourWinds with a computer player on the host, three game programs
# and two relays (10% loss, 5% duplicates, 10% held back 5 to 120 ms, 1% bit
# flips) pinned to two cores shared with twelve busy loops. It says the
# frames compared, the longest time a machine's frames stood, the game time
# covered against the wall time, and who was waited for or dropped; it
# fails when frames stood for more than 30 s, the game covered less than a
# third of the wall time, or the worlds differ.
#   xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" \
#     bench/netgame/loaded_games.sh [build folder] [minutes]
exec env CPUS="${CPUS:-0,1}" LOAD="${LOAD:-12}" PACE=1 AI=1 MAP=FourWinds DELAY_MS=5:120 \
  bash "$(dirname "$0")/impaired_games.sh" "${1:-build}" "${2:-7}" 0.10 0.05 0.10 0.01
