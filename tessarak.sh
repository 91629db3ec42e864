#!/usr/bin/env bash
# ./tessarak.sh play   installs what is needed, builds and starts the game
#                      (through the launcher: ./tessarak.sh play D starts the debug build)
# ./tessarak.sh test   installs what is needed, builds and runs every test
# ./tessarak.sh build  builds only (into ./build)
set -euo pipefail
cd "$(dirname "$0")"
BUILD=${TESSARAK_BUILD_DIR:-build}
JOBS=$(nproc)

# build [target...]: everything, or only the targets named (with the cache
# settings in OPTIONS besides).
OPTIONS=()
build() {
  bash tools/install-deps.sh
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${OPTIONS[@]}" >/dev/null
  cmake --build "$BUILD" -j "$JOBS" ${1:+--target "$@"}
}

case "${1:-play}" in
  build) build ;;
  test)
    # The fuzz replays without the sanitizers: the fuzzing build below runs
    # every corpus under them.
    OPTIONS=(-DTESSARAK_SANITIZED_REPLAYS=OFF)
    build
    # The fuzzing build (clang, libFuzzer, the address and undefined
    # behaviour sanitizers) builds every fuzz target each time, so that none
    # can rot, and runs each briefly from its corpus and seeds as a test of
    # its own (README: Fuzz targets). Unoptimised: a few seconds a target
    # need no speed, and the build is the larger cost.
    CC=clang CXX=clang++ cmake -S . -B "$BUILD-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTESSARAK_FUZZ=ON -DTESSARAK_FUZZ_OPT=-O0 >/dev/null
    cmake --build "$BUILD-fuzz" -j "$JOBS" --target fuzz_all
    # Drawing, windows and sound are tested for real: under a virtual X server
    # with Mesa's software renderer; OpenAL Soft mixes into its null device
    # unless a sound test sets up its wave-file writer.
    export LIBGL_ALWAYS_SOFTWARE=1 ALSOFT_DRIVERS=null
    # Both suites run to the end; either failing fails the run.
    status=0
    (cd "$BUILD" && xvfb-run -a -s "-screen 0 1280x1024x24 +extension GLX" \
      ctest --output-on-failure -j "$JOBS" --timeout 600) || status=1
    (cd "$BUILD-fuzz" && ctest -L fuzz --output-on-failure -j "$JOBS" --timeout 600) || status=1
    exit $status
    ;;
  play)
    # Only what the game needs: the programs and the demo installation (the
    # debug build as well when it is asked for).
    case "${2:-}" in
      D*|d*) build game Tessarak_debug ;;
      *) build game ;;
    esac
    # The launcher starts the game from the installation's root and returns;
    # its arguments pick the build and the language (README: Playing).
    cd "$BUILD/install" && exec ./tessarak-launcher "${@:2}"
    ;;
  *) echo "usage: $0 play|test|build" >&2; exit 2 ;;
esac
