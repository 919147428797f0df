#!/usr/bin/env bash
# Quits the standalone program while its audio thread is held inside its I/O, with a sound
# device that runs (ALSA's null device, through the home's own ALSA settings), and checks
# each time that it ends with status 0 and no JUCE assertion. A library preloaded into the
# program (HOLD_LIBRARY, built with the tests) holds the thread once the test asks for it,
# in one of two ways in turn: as a device that stopped, which only ALSA's abort gets out
# of, and as a thread the machine does not run for longer than the device's first wait
# for it; the test asks for the quit once the thread is held. The library ends the program
# (SIGABRT) when the audio thread goes on with a handle another thread closed, or when a
# handle is closed while the thread is held on it. Each quit's time is printed.
# Then twice the thread is held past the close's time-out, a preset having changed the
# sound: stopped with the interrupting signal ignored by whoever started the program (so
# nothing gets it out), and not run for 9 s. The program must leave the thread where it
# is, say that the device did not stop, end with status 0 and have saved the sound.
# Usage: standalone_audio_quits.sh PROGRAM HOLD_LIBRARY STATE_TEXT [ROUNDS]
#        (ROUNDS of both ways, 5 by default; STATE_TEXT prints the saved sound)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$1"
hold_library="$2"
state_text="$3"
rounds="${4:-5}"
[ -f "$hold_library" ] || cg_fail "no library to hold the audio thread: $hold_library"

# Starts the program in a fresh home with a null sound device, the thread to be held the
# given way. Usage: start_held HOME MODE MILLISECONDS
start_held() {
  local home="$1"
  cg_make_home "$home" "windowWidth=1280 windowHeight=960 splashEnabled=0 checkUpdatesOnStartup=0"
  cg_make_preset_alpha "$home"
  echo 'pcm.!default { type null }' >"$home/.asoundrc"
  hold="$home/hold-audio"
  CG_HOLD_AUDIO="$hold" CG_HOLD_AUDIO_MODE="$2" CG_HOLD_AUDIO_MS="$3" LD_PRELOAD="$hold_library" \
    cg_start "$program" "$home"
}

hold_and_quit() {
  touch "$hold"
  cg_await "the audio thread to be held in its I/O" test -e "$hold.held"
  cg_check
  started=$(date +%s%N)
  kill -INT "$CG_PID"
  cg_await_end
  elapsed=$((($(date +%s%N) - started) / 1000000))
}

for round in $(seq 1 "$rounds"); do
  for mode in stuck starved; do
    start_held "$work/$mode-$round" "$mode" 1000
    hold_and_quit
    echo "round $round, $mode: quit cleanly in $elapsed ms"
  done
done

# The interrupting signal of the ALSA device's close (SIGRTMAX-3), ignored as `trap ''`
# leaves it to the programs a shell starts.
trap '' RTMAX-3
start_held "$work/stuck-uninterruptible" stuck 0
trap - RTMAX-3
cg_wait_painted
cg_load_next_preset
hold_and_quit
cg_saved_preset_alpha "$state_text" "stopped device, interrupting signal ignored"
grep -q "did not stop" "$CG_LOG" || cg_fail "the program did not say that the device did not stop"
rm -f "$hold"
echo "stopped device, interrupting signal ignored: quit cleanly, sound saved, in $elapsed ms"

start_held "$work/starved-long" starved 9000
cg_wait_painted
cg_load_next_preset
hold_and_quit
cg_saved_preset_alpha "$state_text" "thread not run for 9 s"
grep -q "did not stop" "$CG_LOG" || cg_fail "the program did not say that the device did not stop"
echo "thread not run for 9 s: quit cleanly, sound saved, in $elapsed ms"
echo "the program quit cleanly every time its audio thread was held"
