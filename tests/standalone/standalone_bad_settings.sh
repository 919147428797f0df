#!/usr/bin/env bash
# Starts the standalone program over settings files that crash or block a reader that
# trusts them, and checks that it starts, paints its window and quits cleanly each time:
# JUCE's own settings file and the editor's, both nested deep behind a quote in a comment
# inside the root's start tag; then JUCE's settings file as a FIFO. JUCE's file is set
# aside under a new name (never deleted) and the program says so on stderr.
# Usage: standalone_bad_settings.sh PROGRAM
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$@"

# A root start tag holding a comment with a quote, then 60,000 open elements.
deep() { printf '<%s <!-- " -->>' "$1"; printf '<b>%.0s' $(seq 60000); }

# Runs the program over the home, then checks JUCE's file was set aside as the given kind.
run() {
  local home="$1" kind="$2"
  cg_start "$program" "$home"
  cg_wait_painted
  cg_quit
  grep -q "Cindergate: The settings file $home/.config/Cindergate.settings .*moved to" "$CG_LOG" ||
    cg_fail "the program did not say it set the settings file aside"
  local aside
  aside=$(ls -d "$home"/.config/Cindergate.settings.bad-* 2>/dev/null | head -1)
  [ -n "$aside" ] || cg_fail "no settings file set aside"
  case "$kind" in
    fifo) [ -p "$aside" ] || cg_fail "the FIFO set aside is not the FIFO" ;;
    *) cmp -s "$aside" "$work/deep-settings" || cg_fail "the file set aside is not the one that was there" ;;
  esac
  cat "$CG_LOG"
}

home="$work/deep"
cg_make_home "$home" ""
deep PROPERTIES >"$work/deep-settings"
cp "$work/deep-settings" "$home/.config/Cindergate.settings"
deep QuernworksSettings >"$home/.config/Quernworks/Cindergate.qwset"
run "$home" deep

home="$work/fifo"
cg_make_home "$home" ""
mkfifo "$home/.config/Cindergate.settings"
run "$home" fifo

echo "the program started over each bad settings file, set JUCE's aside and quit cleanly"
