#!/usr/bin/env bash
# Starts the standalone program on a private virtual display with a throw-away home,
# checks that it is still running after a few seconds, asks it to quit (SIGINT,
# which JUCE turns into a normal application quit) and checks that it ends cleanly and
# that JUCE reported no assertion on the way (test builds log them).
set -u
program="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

log="$home/program.log"
HOME="$home" XDG_CONFIG_HOME="$home/.config" LOG="$log" xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$0" >"$LOG" 2>&1 & pid=$!
  sleep 5
  if ! kill -0 $pid 2>/dev/null; then
    wait $pid; echo "program ended early with status $?"; exit 1
  fi
  kill -INT $pid
  for _ in $(seq 1 100); do
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 $pid 2>/dev/null; then
    echo "program did not quit"; kill -KILL $pid; exit 1
  fi
  wait $pid; status=$?
  echo "program quit with status $status"
  [ $status -eq 0 ]
' "$program" || { cat "$log"; exit 1; }
cat "$log"
if grep -q "JUCE Assertion failure" "$log"; then
  echo "JUCE reported an assertion"
  exit 1
fi
