#!/usr/bin/env bash
# Starts the standalone program on a virtual display at each editor width (640, 1280,
# 2560: the size comes from the editor's settings file in a throw-away home), saves a
# screenshot of the editor for each in OUT, and checks that the program ran and quit
# cleanly with no JUCE assertion. A last start at 1280 with the defaults shows the
# splash.
# Usage: standalone_screens.sh PROGRAM OUT
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$@"

run() {
  local name="$1" attrs="$2" home="$work/$1"
  cg_make_home "$home" "$attrs"
  cg_start "$program" "$home"
  cg_wait_painted
  cg_shot "$name"
  cg_quit
}

for width in 640 1280 2560; do
  run "standalone-$width" "windowWidth=$width windowHeight=$((width * 3 / 4)) splashEnabled=0 checkUpdatesOnStartup=0"
done
run "standalone-1280-splash" "checkUpdatesOnStartup=0"
echo "all screenshots taken"
