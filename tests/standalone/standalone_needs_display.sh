#!/usr/bin/env bash
# Started without a display (a terminal over ssh), the standalone program ends at once
# with status 1 and one line saying it needs one, naming DISPLAY, and writes nothing into
# its home: with DISPLAY unset, empty, and naming a display that no server answers for.
# Usage: standalone_needs_display.sh PROGRAM
set -u
program="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*"; [ -f "$work/out" ] && { echo "--- program output ---"; cat "$work/out"; }; exit 1; }

# A display number that no server holds: none has its socket, in the file system or in the
# abstract namespace the servers also listen in.
free_display() {
  local n
  for _ in $(seq 1 100); do
    n=$((31000 + RANDOM % 20000))
    [ -e "/tmp/.X11-unix/X$n" ] || grep -q "@/tmp/.X11-unix/X$n\$" /proc/net/unix || { echo ":$n"; return; }
  done
  fail "no free display number"
}

for case in unset empty unanswered; do
  home="$work/home-$case"
  mkdir -p "$home"
  environment=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/.config"
               XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" XDG_STATE_HOME="$home/.local/state")
  case $case in
    empty) environment+=(DISPLAY=) ;;
    unanswered) environment+=(DISPLAY="$(free_display)") ;;
  esac
  "${environment[@]}" "$program" >"$work/out" 2>&1 </dev/null
  status=$?
  [ $status -eq 1 ] || fail "DISPLAY $case: status $status, not 1"
  [ "$(wc -l <"$work/out")" -eq 1 ] && grep -q "needs a display.*DISPLAY" "$work/out" ||
    fail "DISPLAY $case: not the one line saying the program needs a display"
  [ -z "$(ls -A "$home")" ] || fail "DISPLAY $case: the program wrote into its home: $(ls -A "$home")"
  echo "DISPLAY $case: $(cat "$work/out")"
done
echo "the program ended at once every time it had no display"
