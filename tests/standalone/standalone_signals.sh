#!/usr/bin/env bash
# A signal that asks the standalone program to quit (SIGTERM from a logout or a shutdown,
# SIGHUP, SIGINT from a terminal) saves what the close button saves. For each of the three,
# with a sound device that runs (ALSA's null device, through the home's own ALSA settings):
# the program starts in a fresh home, a preset changes the sound, the signal comes, and the
# program ends with status 0 having saved the sound and its settings. At the next start the
# sound is loaded: asked to quit by a burst of the same signal, sent as fast as the shell
# can until the program has ended, so that signals land at every moment of the quit, it
# ends with status 0 and saves the same sound again (a program that had not loaded it
# would save its default sound). Started as nohup starts it, with SIGHUP ignored, the
# program leaves SIGHUP ignored and still quits on the other two.
# Usage: standalone_signals.sh PROGRAM STATE_TEXT (STATE_TEXT prints the saved sound)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$1"
state_text="$2"

# Whether the program catches (SigCgt) or ignores (SigIgn) the signal, as the system says.
signal_is() {
  local mask
  mask=$(awk -v field="$1:" '$1 == field { print $2 }' "/proc/$CG_PID/status")
  [ -n "$mask" ] && (((16#$mask >> ($(kill -l "$2") - 1)) & 1))
}

# The program has not ended (a zombie until the shell waits for it counts as ended); read
# without starting a process, so that the burst sends as many signals as it can.
running() {
  local state
  { read -r _ _ state _ <"/proc/$1/stat"; } 2>/dev/null && [ "$state" != Z ]
}

for signal in TERM HUP INT; do
  echo "SIG$signal"
  home="$work/$signal"
  cg_make_home "$home" "windowWidth=1280 windowHeight=960 splashEnabled=0 checkUpdatesOnStartup=0"
  cg_make_preset_alpha "$home"
  echo 'pcm.!default { type null }' >"$home/.asoundrc"

  cg_start "$program" "$home"
  for caught in TERM HUP INT; do signal_is SigCgt "$caught" || cg_fail "SIG$caught is not caught"; done
  cg_wait_painted
  cg_load_next_preset
  kill -"$signal" "$CG_PID"
  cg_await_end
  cg_saved_preset_alpha "$state_text" "after SIG$signal"
  echo "  the sound and the settings were saved"

  cg_start "$program" "$home"
  sent=0
  while running "$CG_PID"; do
    kill -"$signal" "$CG_PID" 2>/dev/null && sent=$((sent + 1))
  done
  cg_await_end
  cg_saved_preset_alpha "$state_text" "after a burst of $sent SIG$signal at the next start"
  echo "  the sound was loaded at the next start and kept through a burst of $sent signals"
done

echo "SIGHUP ignored from the start"
CG_HOME="$work/nohup"
CG_LOG="$CG_HOME/program.log"
cg_make_home "$CG_HOME" "windowWidth=1280 windowHeight=960 splashEnabled=0 checkUpdatesOnStartup=0"
HOME="$CG_HOME" XDG_CONFIG_HOME= nohup "$program" >"$CG_LOG" 2>&1 &
CG_PID=$!
cg_await "the program's window" cg_window_found
signal_is SigIgn HUP || cg_fail "SIGHUP is no longer ignored"
signal_is SigCgt TERM && signal_is SigCgt INT || cg_fail "SIGTERM or SIGINT is not caught"
kill -HUP "$CG_PID"
kill -TERM "$CG_PID"
cg_await_end
echo "  SIGHUP stayed ignored; SIGTERM quit the program"
echo "every signal quit the program as the close button does"
