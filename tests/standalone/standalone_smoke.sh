#!/usr/bin/env bash
# Starts the standalone program on the display it is given with a throw-away home and no
# settings file, waits until its window is painted, asks it to quit (SIGINT, which quits as
# the close button does) and checks that it ends cleanly and that JUCE
# reported no assertion on the way (test builds log them).
# Usage: standalone_smoke.sh PROGRAM
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$@"

cg_start "$program" "$work"
cg_wait_painted
cg_quit
cat "$CG_LOG"
echo "the program started, painted its window and quit cleanly"
