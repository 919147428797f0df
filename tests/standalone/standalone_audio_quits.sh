#!/usr/bin/env bash
# Quits the standalone program while its audio thread is held inside its I/O, with a sound
# device that runs (ALSA's null device, through the home's own ALSA settings), and checks
# each time that it ends with status 0 and no JUCE assertion. A library preloaded into the
# program (HOLD_LIBRARY, built with the tests) holds the thread once the test asks for it,
# in one of two ways in turn: as a device that stopped, which only ALSA's abort gets out
# of, and as a thread the machine does not run for longer than the device's first wait
# for it; the test asks for the quit once the thread is held. The library ends the program
# (SIGABRT) when the audio thread goes on with a handle another thread closed. Each quit's
# time is printed.
# Usage: standalone_audio_quits.sh PROGRAM HOLD_LIBRARY [ROUNDS] (ROUNDS of both ways, 5 by default)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$1"
hold_library="$2"
rounds="${3:-5}"
[ -f "$hold_library" ] || cg_fail "no library to hold the audio thread: $hold_library"

for round in $(seq 1 "$rounds"); do
  for mode in stuck starved; do
    home="$work/$mode-$round"
    cg_make_home "$home" "windowWidth=1280 windowHeight=960 splashEnabled=0 checkUpdatesOnStartup=0"
    echo 'pcm.!default { type null }' >"$home/.asoundrc"
    hold="$home/hold-audio"
    CG_HOLD_AUDIO="$hold" CG_HOLD_AUDIO_MODE="$mode" CG_HOLD_AUDIO_MS=1000 LD_PRELOAD="$hold_library" \
      cg_start "$program" "$home"
    touch "$hold"
    cg_await "the audio thread to be held in its I/O" test -e "$hold.held"
    cg_check
    started=$(date +%s%N)
    kill -INT "$CG_PID"
    cg_await_end
    echo "round $round, $mode: quit cleanly in $((($(date +%s%N) - started) / 1000000)) ms"
  done
done
echo "the program quit cleanly every time its audio thread was held"
