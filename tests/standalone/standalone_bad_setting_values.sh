#!/usr/bin/env bash
# Starts the standalone program over settings files whose outer document is sound but one
# of whose values holds XML that crashes a reader that trusts it: JUCE parses the audio
# setup's text at every start and every value's text at every save. For each, the program
# starts, paints its window and quits cleanly; it says which value it took out; the file
# as it was is set aside unchanged; and the rest of the settings (a value the program keeps
# as it is) is still there after JUCE has saved the file again at the end.
# Usage: standalone_bad_setting_values.sh PROGRAM
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$@"

# Prints REPEAT copies of TEXT.
repeat() { yes "$2" | head -n "$1" | tr -d '\n'; }

# Usage: check CASE NAME VAL (VAL as written in the file, escapes and all)
check() {
  local case="$1" name="$2" val="$3"
  local home="$work/$case" kept="/nowhere/kept-$case.state"
  cg_make_home "$home" ""
  local file="$home/.config/Cindergate.settings"
  { printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n'
    printf '  <VALUE name="lastStateFile" val="%s"/>\n' "$kept"
    printf '  <VALUE name="%s" val="%s"/>\n' "$name" "$val"
    printf '</PROPERTIES>\n'; } >"$file"
  cp "$file" "$work/$case.original"

  cg_start "$program" "$home"
  cg_wait_painted
  cg_quit
  grep -q "Cindergate: The settings file $file holds a value that cannot be read safely (\"$name\" .*moved to .* written back without it" "$CG_LOG" ||
    cg_fail "$case: the program did not say it took the value out"
  local aside
  aside=$(ls -d "$file".bad-* 2>/dev/null | head -1)
  [ -n "$aside" ] || cg_fail "$case: the file as it was is not set aside"
  cmp -s "$aside" "$work/$case.original" || cg_fail "$case: the file set aside is not the one that was there"
  grep -q "name=\"lastStateFile\" val=\"$kept\"" "$file" || cg_fail "$case: the rest of the settings is gone"
  cat "$CG_LOG"
}

# The audio setup nested 60,000 deep behind escapes and behind character references, a
# value the program never asks for nested as deep (JUCE parses it when it saves), and the
# audio setup whose entity refers to itself.
check escapes audioSetup "$(repeat 60000 '&lt;b>')"
check references audioSetup "$(repeat 60000 '&#60;b>')"
check anyValue notes "$(repeat 60000 '&lt;b>')"
check entity audioSetup '&lt;!DOCTYPE a [&lt;!ENTITY x &quot;&amp;x;&quot;>]>&lt;a>&amp;x;&lt;/a>'

echo "the program started over each settings file with an unsafe value, took it out, kept the rest and quit cleanly"
