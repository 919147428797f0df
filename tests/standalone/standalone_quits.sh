#!/usr/bin/env bash
# Quits the standalone program at the moments when work of its own is still under way, and
# checks each time that it ends cleanly with no JUCE assertion (a JUCE object made while
# JUCE shuts down, or after, is one): right after the window appears, during a resize of
# the window, and while the first help page is being made on its worker. For the last, a
# library preloaded into the program (HOLD_LIBRARY, built with the tests) holds the worker in
# the middle of the page until the quit has taken the window away, so that moment is met
# every time; the other two are tried a few times (ROUNDS, 3 by default).
# Usage: standalone_quits.sh PROGRAM HOLD_LIBRARY [ROUNDS]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$1"
hold_library="$2"
rounds="${3:-3}"
[ -f "$hold_library" ] || cg_fail "no library to hold the help page: $hold_library"

window_gone() { ! cg_window_found; }

fresh_home() {
  home="$work/$1"
  cg_make_home "$home" "windowWidth=1280 windowHeight=960 splashEnabled=0 checkUpdatesOnStartup=0"
}

for round in $(seq 1 "$rounds"); do
  echo "round $round"

  fresh_home "appear-$round"
  cg_start "$program" "$home"
  cg_quit
  echo "  quit right after the window appeared"

  # The window is resized the way a window manager does it, several times without waiting,
  # and the quit follows at once.
  fresh_home "resize-$round"
  cg_start "$program" "$home"
  for width in 1000 1600 720 1280 2000; do
    xdotool windowsize "$CG_WID" "$width" $((width * 3 / 4)) 2>/dev/null
  done
  cg_quit
  echo "  quit during a resize"

  fresh_home "help-page-$round"
  held="$home/page-under-way"
  CG_HOLD_HELP_PAGE="$held" LD_PRELOAD="$hold_library" cg_start "$program" "$home"
  cg_await "the first help page to be under way" test -e "$held"
  cg_check
  kill -INT "$CG_PID"
  # The editor, and the pages with it, are gone before the window: only then does the
  # worker go on, left to end alone.
  cg_await "the window to close while the page is held" window_gone
  rm -f "$held"
  cg_await_end
  echo "  quit while the first help page was being made"
done
echo "the program quit cleanly at every moment"
