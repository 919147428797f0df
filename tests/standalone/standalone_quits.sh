#!/usr/bin/env bash
# Quits the standalone program at the moments when work of its own is still under way, and
# checks each time that it ends cleanly with no JUCE assertion (a JUCE object made while
# JUCE shuts down, or after, is one): right after the window appears, during a resize of
# the window, and while the first help page is being made on its worker. For the last, the
# program's test seam (CG_TEST_HOLD_HELP_PAGE) holds the worker in the middle of the page
# until the quit has begun, so that moment is met every time; the other two are tried a few
# times (ROUNDS, 3 by default).
# Usage: standalone_quits.sh PROGRAM [ROUNDS]
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$1"
rounds="${2:-3}"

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
  CG_TEST_HOLD_HELP_PAGE="$home/page-under-way" cg_start "$program" "$home"
  cg_await "the first help page to be under way" test -e "$home/page-under-way"
  cg_quit
  echo "  quit while the first help page was being made"
done
echo "the program quit cleanly at every moment"
