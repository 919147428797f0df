#!/usr/bin/env bash
# Settings files kept elsewhere (a synced folder) and linked in: the editor's settings file
# and the standalone program's own (JUCE's) are links when the program starts, the second
# one leading to a file not made yet. The editor saves the window size it snaps at once,
# and JUCE saves its file when the program quits: afterwards both names are still the
# same links, and the files they lead to hold what was saved.
# Usage: standalone_keeps_links.sh PROGRAM
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$1"

home="$work/home"
synced="$work/synced"
# 1001 is no width the editor keeps: it snaps it to 1000 and saves that.
cg_make_home "$home" "windowWidth=1001 windowHeight=750 splashEnabled=0 checkUpdatesOnStartup=0"
mkdir -p "$synced"
mv "$home/.config/Quernworks/Cindergate.qwset" "$synced/"
ln -s ../../../synced/Cindergate.qwset "$home/.config/Quernworks/Cindergate.qwset"
ln -s ../../synced/Cindergate.settings "$home/.config/Cindergate.settings"

cg_start "$program" "$home"
cg_wait_painted
cg_await "the snapped size to be saved" grep -q 'windowWidth="1000"' "$synced/Cindergate.qwset"
cg_quit

for name in Quernworks/Cindergate.qwset Cindergate.settings; do
  [ -L "$home/.config/$name" ] || cg_fail "$name is no longer a link"
done
[ "$(readlink "$home/.config/Quernworks/Cindergate.qwset")" = ../../../synced/Cindergate.qwset ] ||
  cg_fail "the editor's settings link leads elsewhere now"
[ "$(readlink "$home/.config/Cindergate.settings")" = ../../synced/Cindergate.settings ] ||
  cg_fail "the program's settings link leads elsewhere now"
grep -q 'windowWidth="1000"' "$synced/Cindergate.qwset" || cg_fail "the linked editor settings lack the saved size"
grep -q "<PROPERTIES" "$synced/Cindergate.settings" || cg_fail "the linked program settings were not saved: $(cat "$synced/Cindergate.settings" 2>&1)"
[ "$(ls -A "$home/.config")" = "$(printf 'Cindergate.settings\nQuernworks')" ] ||
  cg_fail "other files were left beside the links: $(ls -A "$home/.config")"
cat "$CG_LOG"
echo "both settings files were saved through their links, which stay"
