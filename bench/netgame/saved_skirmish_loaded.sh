#!/usr/bin/env bash
# A saved game continues alike on a loaded machine: a headless skirmish
# against the game's computer player saved at tick 700 and loaded twice,
# every game on one core shared with two busy loops; both loads must give
# the unbroken game's sync CRCs tick for tick for 2,000 ticks.
#   bench/netgame/saved_skirmish_loaded.sh <build folder>
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")/../.." && pwd)
TESSARAK_BUILD=$(cd "$build" && pwd) TESSARAK_HEADLESS_DIALOGS=1 \
  bash "$here/tests/netgame/saved_skirmish.sh" "$build/tests/netgame/saved_skirmish" 700 2700 2 2
