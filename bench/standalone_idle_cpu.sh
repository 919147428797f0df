#!/usr/bin/env bash
# What an open, untouched editor costs: starts the standalone program on a private virtual
# display with no sound card, lets it settle (the editor makes its first help page ready
# in the background a second after it has its size; that work is over by then), and reads the CPU time the kernel charged to
# the whole process (every thread) from /proc over a fixed span, as a percentage of one
# core. The settings are the defaults except the window width and, unless asked for, the
# splash (which the user's first click closes) and the update check (nothing answers it
# here).
#
# The virtual display reports no refresh rate, and JUCE then refreshes its windows 100
# times a second; a monitor reports its own (mostly 60 Hz). CG_DISPLAY_HZ gives the
# virtual display a mode of that rate, so the figure is the one a monitor would see.
#
# The pointer rests away from the window, as while the user works elsewhere, unless
# CG_POINTER=over rests it on the middle of the editor (without focus no tip shows, but
# the tooltip window keeps looking for one).
#
# Usage: [CG_SETTLE=S] [CG_DISPLAY_HZ=HZ] [CG_POINTER=away|over] standalone_idle_cpu.sh PROGRAM [WIDTH] [SECONDS] [splash]
#   CG_SETTLE seconds between the window appearing and the span (default 10)
#   CG_DISPLAY_HZ refresh rate of the virtual display (default: none reported)
#   CG_POINTER where the pointer rests (default away)
#   WIDTH    editor width, 640..2560 (default 1280)
#   SECONDS  measured span after the window has settled (default 20)
#   splash   leave the splash screen up for the whole span
# Prints one line: width, span, CPU seconds, percent of one core, resident memory, the
# display's refresh rate when one was set, and the pointer over the editor when it was.
set -u

if [ "${1:-}" != "--inner" ]; then
  [ -x "${1:-}" ] || { echo "usage: $0 PROGRAM [WIDTH] [SECONDS] [splash]" >&2; exit 2; }
  exec xvfb-run -a -s "-noreset -screen 0 2700x2100x24" "$0" --inner "$@"
fi
shift
program="$1"
width="${2:-1280}"
span="${3:-20}"
splash=0
[ "${4:-}" = "splash" ] && splash=1
settle=${CG_SETTLE:-10}
hz=${CG_DISPLAY_HZ:-}
pointer=${CG_POINTER:-away}
case "$pointer" in away | over) ;; *) { echo "CG_POINTER is away or over" >&2; exit 2; } ;; esac

# A mode of the screen's own size at the asked rate (blanking as a monitor's timing has it).
if [ -n "$hz" ]; then
  command -v xrandr >/dev/null || { echo "CG_DISPLAY_HZ needs xrandr (scripts/setup.sh installs it)" >&2; exit 2; }
  output=$(xrandr --query | awk '/ connected/ { print $1; exit }')
  read -r sw sh < <(xrandr --query | awk '/ connected/ { split($3, a, /[x+]/); print a[1], a[2]; exit }')
  htotal=$((sw + 160))
  vtotal=$((sh + 40))
  clock=$(awk -v h="$htotal" -v v="$vtotal" -v r="$hz" 'BEGIN { printf "%.3f", h * v * r / 1e6 }')
  { xrandr --newmode cg-bench "$clock" "$sw" $((sw + 48)) $((sw + 80)) "$htotal" \
      "$sh" $((sh + 3)) $((sh + 10)) "$vtotal" &&
    xrandr --addmode "$output" cg-bench && xrandr --output "$output" --mode cg-bench; } >/dev/null 2>&1 ||
    { echo "the virtual display took no ${hz} Hz mode" >&2; exit 1; }
fi

home=$(mktemp -d)
trap 'kill -INT "$pid" 2>/dev/null; sleep 1; kill -KILL "$pid" 2>/dev/null; rm -rf "$home"' EXIT
mkdir -p "$home/.config/Quernworks/Cindergate"
printf '<QuernworksSettings windowWidth="%d" windowHeight="%d" splashEnabled="%d" checkUpdatesOnStartup="0"/>\n' \
  "$width" $((width * 3 / 4)) "$splash" >"$home/.config/Quernworks/Cindergate.qwset"

HOME="$home" XDG_CONFIG_HOME= "$program" >"$home/program.log" 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name 'Cindergate' 2>/dev/null | head -n 1)
[ -n "$window" ] || { echo "no window appeared" >&2; exit 1; }
if [ "$pointer" = over ]; then
  read -r ww wh < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, a, "x"); print a[1], a[2] }')
  xdotool mousemove --window "$window" $((ww / 2)) $((wh / 2))
else
  xdotool mousemove 0 0
fi
sleep "$settle"

ticks=$(getconf CLK_TCK)
# utime + stime of the whole process (fields 14 and 15; the name in field 2 has no spaces).
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(cpu)
start=$(date +%s.%N)
sleep "$span"
after=$(cpu)
end=$(date +%s.%N)
rss=$(awk '/VmRSS/ { print $2 }' "/proc/$pid/status")

awk -v b="$before" -v a="$after" -v t="$ticks" -v s="$start" -v e="$end" -v w="$width" -v r="$rss" -v sp="$splash" \
  -v hz="$hz" -v po="$pointer" \
  'BEGIN { secs = (a - b) / t; wall = e - s;
           printf "width %d%s%s%s: %.1f s wall, %.2f CPU-s, %.1f %% of one core, resident %.0f MB\n",
                  w, (sp ? " (splash up)" : ""), (hz != "" ? ", display " hz " Hz" : ""),
                  (po == "over" ? ", pointer over the editor" : ""), wall, secs, 100 * secs / wall, r / 1024 }'
