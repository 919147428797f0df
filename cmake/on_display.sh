#!/usr/bin/env bash
# Runs a command on a virtual display of its own, which ends with it:
#   on_display.sh <width>x<height> <command> [<argument>...]
# The X server picks a free display number itself (-displayfd) under the lock that keeps
# any two servers apart, so any number of these can start at once. (xvfb-run -a picks the
# number before its server starts: two started together can end up on one server, which
# then goes away with the first.)
# The server never resets (-noreset): by default it resets when its last client
# disconnects and refuses connections meanwhile, so a test that closes its only connection
# (or whose program ends) and then opens a new one would fail at random.
set -uo pipefail
size=$1
shift
log=$(mktemp)
exec 3< <(exec Xvfb -displayfd 1 -screen 0 "${size}x24" -noreset -nolisten tcp 2>"$log")
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$log"' EXIT
# The server writes its number once it accepts connections; it ends the pipe if it fails.
if ! read -r display <&3 || [ -z "$display" ]; then
  echo "the virtual display did not start:"
  cat "$log"
  exit 1
fi
DISPLAY=":$display" "$@" 3<&-
