# Shared by the scripts that drive the standalone program on a virtual display and take
# screenshots for people to look at. Every function but cg_begin runs inside the
# xvfb-run session and fails the calling script (through cg_fail) when the program died
# or JUCE asserted.
#
# Positions are the editor's own: view units, vw = 1 % of the editor's width and vh = 1 %
# of its height, measured from the editor's top-left corner inside the standalone window.

# The start of every such script, called as: cg_begin "$0" PROGRAM OUT. The first time
# it starts the script again inside a private virtual display large enough for the
# widest editor, and never returns; inside, it sets `program`, `CG_OUT` (the screenshot
# folder) and `work`, a scratch folder removed when the script ends.
cg_begin() {
  local script="$1"; shift
  if [ "${1:-}" != "--inner" ]; then
    mkdir -p "$2"
    exec xvfb-run -a -s "-screen 0 2700x2100x24" "$script" --inner "$@"
  fi
  program="$2"
  CG_OUT="$3"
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
  CG_WID=$(timeout 60 xdotool search --sync --onlyvisible --pid "$CG_PID" --name 'Cindergate' 2>/dev/null | head -1)
  [ -n "$CG_WID" ] || cg_fail "no window appeared"
  cg_check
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

# Lets the program handle what it was just sent. The screenshots are for people and the
# verdict never depends on this pause: it comes from cg_check only.
cg_settle() { sleep "${CG_SETTLE:-1}"; }

cg_click() {
  local p; p=$(cg_point "$1" "$2")
  xdotool mousemove --sync $p click 1
  cg_settle
  cg_check
}

# Presses at one point, moves to the other in the given number of steps, releases.
cg_drag() {
  local from to steps="${5:-8}"
  from=$(cg_point "$1" "$2"); to=$(cg_point "$3" "$4")
  set -- $from $to
  xdotool mousemove --sync "$1" "$2" mousedown 1
  for i in $(seq 1 "$steps"); do
    xdotool mousemove --sync $(( $1 + ($3 - $1) * i / steps )) $(( $2 + ($4 - $2) * i / steps ))
  done
  xdotool mouseup 1
  cg_settle
  cg_check
}

# Waits until the window shows more than one colour (its first paint has landed).
cg_wait_painted() {
  local tmp="$CG_HOME/probe.png"
  for _ in $(seq 1 120); do
    import -window "$CG_WID" "$tmp" 2>/dev/null &&
      [ "$(identify -format '%[fx:standard_deviation>0.01]' "$tmp" 2>/dev/null)" = 1 ] && return 0
    sleep 0.5
  done
  cg_fail "the window was never painted"
}

# Saves the editor's part of the window as OUT/NAME.png.
cg_shot() {
  cg_check
  cg_geometry
  import -window "$CG_WID" -crop "${CG_W}x${CG_H}+$((CG_X0 - X))+$((CG_Y0 - Y))" +repage "$CG_OUT/$1.png" ||
    cg_fail "screenshot $1"
  echo "screenshot $CG_OUT/$1.png (${CG_W}x${CG_H})"
}

# Asks the program to quit (JUCE turns SIGINT into a normal quit) and checks it ended cleanly.
cg_quit() {
  cg_check
  kill -INT "$CG_PID"
  for _ in $(seq 1 200); do kill -0 "$CG_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$CG_PID" 2>/dev/null && cg_fail "the program did not quit"
  wait "$CG_PID"; local status=$?
  [ $status -eq 0 ] || cg_fail "the program quit with status $status"
  if grep -q "JUCE Assertion failure" "$CG_LOG"; then cg_fail "JUCE reported an assertion"; fi
  CG_PID=
}
