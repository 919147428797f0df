#!/usr/bin/env bash
# A quit that cannot write the settings file says so, naming the file and the reason: a
# preset changes the sound, a folder takes the settings file's name (which no one, root
# included, can write a file over), and the program is asked to quit. By a signal, it says
# so on the terminal and ends with status 0. By the close button in the window's title bar,
# it says so in a message that keeps the program, and its window, until the user answers;
# then it ends with status 0.
# Usage: standalone_quit_unsaved.sh PROGRAM [OUT]
#        (OUT: where the screen with the message is saved, as quit-unsaved-message.png)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$1" "${2:-}"

reason="Cindergate.settings could not be written (Is a directory)"
message_title="Settings Not Saved"

start_and_block() {
  local home="$work/$1"
  cg_make_home "$home" "windowWidth=1280 windowHeight=960 splashEnabled=0 checkUpdatesOnStartup=0"
  cg_make_preset_alpha "$home"
  echo 'pcm.!default { type null }' >"$home/.asoundrc"
  cg_start "$program" "$home"
  cg_wait_painted
  cg_load_next_preset
  rm -f "$home/.config/Cindergate.settings"
  mkdir "$home/.config/Cindergate.settings"
}

said_why() { grep -qF "$reason" "$CG_LOG"; }
message_shown() { xdotool search --onlyvisible --pid "$CG_PID" --name "^$message_title\$" >/dev/null 2>&1; }

echo "SIGTERM"
start_and_block signal
kill -TERM "$CG_PID"
cg_await_end
said_why || cg_fail "SIGTERM: the terminal was not told that the settings were not saved"
echo "  said on the terminal: $(grep -F "$reason" "$CG_LOG")"

echo "the close button"
start_and_block close-button
cg_geometry
border=$(((CG_WIN_W - CG_W) / 2))
# The title bar's buttons are as high as the bar (26 pixels), the close button the last.
xdotool mousemove --sync $((X + CG_WIN_W - border - 15)) $((Y + border + 13)) click 1
cg_await "the message that the settings were not saved" message_shown
cg_window_found || cg_fail "the window went before the user answered"
said_why || cg_fail "the close button: the failure was not named with its file and reason"
# Nothing ends the program but the answer.
cg_check
message=$(xdotool search --onlyvisible --pid "$CG_PID" --name "^$message_title\$" | head -1)
# The whole screen, the message over the window, for people to look at.
[ -z "$CG_OUT" ] || import -window root "$CG_OUT/quit-unsaved-message.png" 2>/dev/null ||
  cg_fail "screenshot of the message"
xdotool windowactivate --sync "$message" 2>/dev/null || xdotool windowfocus --sync "$message"
xdotool key --window "$message" Return
cg_await_end
echo "  the message stayed until answered; the program then ended cleanly"
echo "every quit that could not save said so"
