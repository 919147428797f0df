# Shared by the scripts that drive the standalone program on a virtual display and take
# screenshots for people to look at. The scripts run on the display they are given (the
# tests start them on a virtual display of their own that never resets, large enough for the
# widest editor); every function fails the calling script (through cg_fail) when the
# program died or JUCE asserted.
#
# Positions are the editor's own: view units, vw = 1 % of the editor's width and vh = 1 %
# of its height, measured from the editor's top-left corner inside the standalone window.

# The start of every such script, called as: cg_begin PROGRAM [OUT]. Sets `program`,
# `CG_OUT` (the screenshot folder, made if missing) and `work`, a scratch folder removed
# when the script ends.
cg_begin() {
  [ -n "${DISPLAY:-}" ] || cg_fail "no display; run under cmake/on_display.sh"
  program="$1"
  CG_OUT="${2:-}"
  [ -z "$CG_OUT" ] || mkdir -p "$CG_OUT"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

cg_fail() {
  echo "FAIL: $*"
  [ -n "${CG_LOG:-}" ] && [ -f "$CG_LOG" ] && { echo "--- program output ---"; cat "$CG_LOG"; }
  [ -n "${CG_PID:-}" ] && kill -KILL "$CG_PID" 2>/dev/null
  exit 1
}

# A throw-away home holding the editor's settings file (window size, switches) and,
# when given, preset files. Usage: cg_make_home DIR "key=value ..."
cg_make_home() {
  local home="$1" attrs="$2"
  mkdir -p "$home/.config/Quernworks/Cindergate"
  local xml="<QuernworksSettings"
  for kv in $attrs; do xml="$xml ${kv%%=*}=\"${kv#*=}\""; done
  echo "$xml/>" >"$home/.config/Quernworks/Cindergate.qwset"
}

# Writes a preset file with the given parameter values. Usage: cg_make_preset HOME NAME "id=value ..."
cg_make_preset() {
  local home="$1" name="$2" params="$3"
  local file="$home/.config/Quernworks/Cindergate/$name.cndr"
  { echo "<PARAMETERS>"
    for kv in $params; do echo "  <PARAM id=\"${kv%%=*}\" value=\"${kv#*=}\"/>"; done
    echo "</PARAMETERS>"; } >"$file"
}

# Starts the program with HOME pointing at the given folder and waits for its window.
# Sets CG_PID, CG_LOG, CG_HOME and CG_WID.
cg_start() {
  local program="$1"
  CG_HOME="$2"
  CG_LOG="$CG_HOME/program.log"
  HOME="$CG_HOME" XDG_CONFIG_HOME= "$program" >"$CG_LOG" 2>&1 &
  CG_PID=$!
  cg_await "the program's window" cg_window_found
  cg_check
}

# The program's window is on the screen: sets CG_WID. (A search that waits for it ends
# early, with nothing, when a window of the program comes and goes while it looks.)
cg_window_found() {
  CG_WID=$(xdotool search --onlyvisible --pid "$CG_PID" --name 'Cindergate' 2>/dev/null | head -1)
  [ -n "$CG_WID" ]
}

# The program still runs and JUCE reported no assertion so far.
cg_check() {
  kill -0 "$CG_PID" 2>/dev/null || { wait "$CG_PID"; cg_fail "the program ended (status $?)"; }
  if grep -q "JUCE Assertion failure" "$CG_LOG"; then cg_fail "JUCE reported an assertion"; fi
}

# The editor's size as the editor saved it, and its top-left corner on the screen. The
# standalone window adds the same border left, right and below, and a title bar (and
# possibly a notice) above.
cg_geometry() {
  local settings="$CG_HOME/.config/Quernworks/Cindergate.qwset"
  CG_W=$(sed -n 's/.*windowWidth="\([0-9]*\)".*/\1/p' "$settings")
  [ -n "$CG_W" ] || CG_W=1280
  CG_H=$((CG_W * 3 / 4))
  eval "$(xdotool getwindowgeometry --shell "$CG_WID")"
  local border=$(((WIDTH - CG_W) / 2))
  CG_X0=$((X + border))
  CG_Y0=$((Y + HEIGHT - CG_H - border))
  CG_WIN_W=$WIDTH
  CG_WIN_H=$HEIGHT
}

# Screen position of a point given in view units (decimals allowed): prints "x y".
cg_point() {
  awk -v vx="$1" -v vy="$2" -v w="$CG_W" -v h="$CG_H" -v x0="$CG_X0" -v y0="$CG_Y0" \
    'BEGIN { printf "%d %d\n", x0 + vx * w / 100, y0 + vy * h / 100 }'
}

# Runs the command until it succeeds and fails the script when it never does within a
# limit so generous that a working program never meets it, however busy the machine.
cg_await() {
  local what="$1"; shift
  local limit=$((SECONDS + ${CG_AWAIT_LIMIT:-180}))
  until "$@"; do
    cg_check
    [ $SECONDS -lt $limit ] || cg_fail "waited in vain for $what"
    sleep 0.2
  done
}

# Saves the editor's part of the window as FILE.
cg_capture() {
  cg_geometry
  import -window "$CG_WID" -crop "${CG_W}x${CG_H}+$((CG_X0 - X))+$((CG_Y0 - Y))" +repage "$1" 2>/dev/null
}

# How far apart two pictures of one size are: the root mean square of their differences,
# from 0 (the same) to 1; pictures of different sizes are 1 apart.
cg_distance() {
  local d
  d=$(compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p')
  echo "${d:-1}"
}

# The share of the pixels (0 to 1) in which two pictures of one size differ by more than
# a tenth of the colour range; pictures of different sizes differ in all. With a region
# in view units (x y w h), only that part of both counts.
cg_differing() {
  local a="$1" b="$2" crop="" pixels=$((CG_W * CG_H))
  if [ $# -eq 6 ]; then
    crop=$(awk -v x="$3" -v y="$4" -v w="$5" -v h="$6" -v W="$CG_W" -v H="$CG_H" \
      'BEGIN { printf "%dx%d+%d+%d\n", w * W / 100, h * H / 100, x * W / 100, y * H / 100 }')
    pixels=$(( ${crop%%x*} * $(echo "$crop" | sed 's/^[0-9]*x\([0-9]*\).*/\1/') ))
    convert "$a" -crop "$crop" +repage "$work/region-a.png" && convert "$b" -crop "$crop" +repage "$work/region-b.png" &&
      a="$work/region-a.png" b="$work/region-b.png"
  fi
  local n
  n=$(compare -metric AE -fuzz 10% "$a" "$b" null: 2>&1 | sed -n 's/^\([0-9.e+]*\).*/\1/p')
  awk -v n="${n:-}" -v p="$pixels" 'BEGIN { if (n == "" || p <= 0) print 1; else printf "%.5f\n", n / p }'
}

cg_farther() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }

# A look at the editor shows the picture of the look before (the last cg_changed or
# cg_still), but for the few small parts that move without sound: the program has
# finished drawing what it was sent.
cg_still() {
  sleep 0.2
  cg_capture "$work/look.png" || return 1
  local d; d=$(cg_differing "$work/now.png" "$work/look.png")
  mv "$work/look.png" "$work/now.png"
  ! cg_farther "$d" 0.01
}

# The editor's picture differs from the one cg_click or cg_drag saved before acting, in
# more than the share AMOUNT of its pixels (of the whole editor, or of the region x y w h
# in view units).
cg_changed() {
  cg_capture "$work/now.png" && cg_farther "$(cg_differing "$work/before.png" "$work/now.png" "${@:2}")" "$1"
}

# What follows an action that changes the editor's picture: waits until the change is on
# the screen and the picture has come to rest. Usage: cg_await_change AMOUNT [x y w h]
cg_await_change() {
  cg_await "a change on the screen" cg_changed "$@"
  cg_await "the screen to come to rest" cg_still
}

cg_click() {
  local p; p=$(cg_point "$1" "$2")
  cg_await "a look at the editor before acting" cg_capture "$work/before.png"
  xdotool mousemove --sync $p click 1
  cg_check
}

# Presses at one point, moves to the other in the given number of steps, releases.
cg_drag() {
  local from to steps="${5:-8}"
  from=$(cg_point "$1" "$2"); to=$(cg_point "$3" "$4")
  cg_await "a look at the editor before acting" cg_capture "$work/before.png"
  set -- $from $to
  xdotool mousemove --sync "$1" "$2" mousedown 1
  for i in $(seq 1 "$steps"); do
    xdotool mousemove --sync $(( $1 + ($3 - $1) * i / steps )) $(( $2 + ($4 - $2) * i / steps ))
  done
  xdotool mouseup 1
  cg_check
}

# The window shows more than one colour: its first paint has landed.
cg_painted() {
  import -window "$CG_WID" "$work/probe.png" 2>/dev/null &&
    [ "$(identify -format '%[fx:standard_deviation>0.01]' "$work/probe.png" 2>/dev/null)" = 1 ]
}

# Waits for the window's first paint and for its picture to come to rest.
cg_wait_painted() {
  cg_await "the window's first paint" cg_painted
  cg_await "the screen to come to rest" cg_still
}

# Saves the editor's part of the window as OUT/NAME.png.
cg_shot() {
  cg_check
  cg_capture "$CG_OUT/$1.png" || cg_fail "screenshot $1"
  echo "screenshot $CG_OUT/$1.png (${CG_W}x${CG_H})"
}

# Loads the next preset (">" in the preset bar) and waits for its name to be shown: with
# one preset in the library, that preset. Call once the window has painted.
cg_load_next_preset() {
  cg_geometry
  cg_click 21.75 3.6
  cg_await_change 0.02 7.6 1.7 12.7 3.8
}

# A preset whose sound differs from the default sound. Usage: cg_make_preset_alpha HOME
cg_make_preset_alpha() { cg_make_preset "$1" "Alpha" "grind=0.8 mix=0.5 bypass_grind=0"; }

# The program saved its settings and, as its sound, the preset cg_make_preset_alpha made.
# Usage: cg_saved_preset_alpha STATE_TEXT WHEN (STATE_TEXT prints the saved sound)
cg_saved_preset_alpha() {
  local settings="$CG_HOME/.config/Cindergate.settings" text
  [ -f "$settings" ] || cg_fail "$2: no settings saved"
  grep -q 'name="windowX"' "$settings" || cg_fail "$2: the window's place was not saved"
  text=$("$1" "$settings") || cg_fail "$2: no sound saved"
  grep -q '^<[A-Za-z]* patchName="Alpha"' <<<"$text" && grep -q '<PARAM id="grind" value="0\.8[0-9]*"/>' <<<"$text" ||
    { echo "$text" | head -5; cg_fail "$2: the sound saved is not the preset's"; }
}

# Asks the program to quit (SIGINT, which quits as the close button does) and checks it ended cleanly.
cg_quit() {
  cg_check
  kill -INT "$CG_PID"
  cg_await_end
}

# Waits for the program, asked to quit, to end, and checks it ended cleanly.
cg_await_end() {
  for _ in $(seq 1 1800); do kill -0 "$CG_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$CG_PID" 2>/dev/null && cg_fail "the program did not quit"
  wait "$CG_PID"; local status=$?
  [ $status -eq 0 ] || cg_fail "the program quit with status $status"
  if grep -q "JUCE Assertion failure" "$CG_LOG"; then cg_fail "JUCE reported an assertion"; fi
  CG_PID=
}
