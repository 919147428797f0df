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

next_x=21.75; next_y=3.6                # ">", the next preset
name_field="0.02 7.6 1.7 12.7 3.8"      # the preset's name

# The program saved its settings and, as its sound, the preset.
saved_the_preset() {
  local settings="$CG_HOME/.config/Cindergate.settings" text
  [ -f "$settings" ] || cg_fail "$1: no settings saved"
  grep -q 'name="windowX"' "$settings" || cg_fail "$1: the window's place was not saved"
  text=$("$state_text" "$settings") || cg_fail "$1: no sound saved"
  grep -q '^<[A-Za-z]* patchName="Alpha"' <<<"$text" && grep -q '<PARAM id="grind" value="0\.8[0-9]*"/>' <<<"$text" ||
    { echo "$text" | head -5; cg_fail "$1: the sound saved is not the preset's"; }
}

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
  cg_make_preset "$home" "Alpha" "grind=0.8 mix=0.5 bypass_grind=0"
  echo 'pcm.!default { type null }' >"$home/.asoundrc"

  cg_start "$program" "$home"
  for caught in TERM HUP INT; do signal_is SigCgt "$caught" || cg_fail "SIG$caught is not caught"; done
  cg_wait_painted
  cg_geometry
  cg_click $next_x $next_y
  cg_await_change $name_field
  kill -"$signal" "$CG_PID"
  cg_await_end
  saved_the_preset "after SIG$signal"
  echo "  the sound and the settings were saved"

  cg_start "$program" "$home"
  sent=0
  while running "$CG_PID"; do
    kill -"$signal" "$CG_PID" 2>/dev/null && sent=$((sent + 1))
  done
  cg_await_end
  saved_the_preset "after a burst of $sent SIG$signal at the next start"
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
