#!/usr/bin/env bash
# Runs a command on a virtual display of its own, which ends with it:
#   on_display.sh <width>x<height> <command> [<argument>...]
# Each try names a random display number from 100 up; the X server's own lock keeps any two
# servers apart (a server that finds its number taken ends at once, and the next try takes
# another), so any number of these can start at once. (xvfb-run -a picks the number before
# its server starts: two started together can end up on one server, which then goes away
# with the first.) The low numbers stay free on purpose: a program with no DISPLAY at all,
# as the headless tests run, is taken to :0 by JUCE, and would end with a test's server.
# The server never resets (-noreset): by default it resets when its last client
# disconnects and refuses connections meanwhile, so a test that closes its only connection
# (or whose program ends) and then opens a new one would fail at random.
set -uo pipefail
size=$1
shift
log=$(mktemp)
server=
trap '[ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; }; rm -f "$log"' EXIT
display=
for _ in $(seq 1 50); do
  exec 3< <(exec Xvfb ":$((100 + RANDOM % 30000))" -displayfd 1 -screen 0 "${size}x24" -noreset -nolisten tcp 2>"$log")
  server=$!
  # The server writes its number once it accepts connections; it ends the pipe if it fails.
  if read -r display <&3 && [ -n "$display" ]; then
    break
  fi
  wait "$server" 2>/dev/null
  server=
  display=
done
if [ -z "$display" ]; then
  echo "the virtual display did not start:"
  cat "$log"
  exit 1
fi
DISPLAY=":$display" "$@" 3<&-
