#!/usr/bin/env bash
# Drives the whole editor in the standalone program on a virtual display the way a user
# would, with the real pointer (xdotool), and saves a screenshot of every screen in OUT
# for people to look at: settings (gear), a theme and a window size, the routing screen
# with one block dragged, the help pages, and stepping through two presets with < and >.
# Every picture is taken once the screen shows what its name says (or the script fails);
# the program must stay up, quit cleanly and never make JUCE assert.
# The walk comes in parts, each starting the program afresh in the same home, so that
# they can run side by side: settings, routing, help and presets. Each part ends where
# the next would start in one walk through all of them (the last theme chosen is the
# default one, the last size the one the program starts at, the routing screen and the
# help pages closed; the main screen does not show the modules' order), so every screen
# looks the same either way. The screenshots keep the whole walk's numbering.
# Usage: standalone_walkthrough.sh PROGRAM OUT PAGES [PART] (PAGES: the folder of the help
# pages' pictures, help1.png to help3.png, as the build drew them; without a PART, the
# whole walk in one run of the program)
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/screen_lib.sh"
cg_begin "$1" "$2"
pages="$3"
part="${4:-}"
home="$work/home"
cg_make_home "$home" "windowWidth=1280 windowHeight=960 splashEnabled=0 checkUpdatesOnStartup=0"
cg_make_preset "$home" "Alpha" "grind=0.8 mix=0.5 bypass_grind=0"
cg_make_preset "$home" "Beta" "grind=0.1 hp_cut=0.6 bypass_hp=0"

# Places in view units (x in vw, y in vh; at 4:3 one vh is 0.75 vw), from the layout:
gear_x=94.225; gear_y=95.9              # 98.5 vw - 7.6 vh, bottom row, 3.8 vh square
help_x=97.575; help_y=95.9              # 99 vw - 3.8 vh
route_x=14;    route_y=8.25             # (11 vw, 7 vh, 6 vw, 2.5 vh)
prev_x=6.2;    prev_y=3.6               # "<" (4.95 vw, 1.7 vh, 2.5 vw, 3.8 vh)
next_x=21.75;  next_y=3.6               # ">" (20.5 vw, ...)
# settings screen: theme row at 26.1 vh, 12 vw buttons 0.6 vh apart, centred
dark_x=37.55;  light_x=50; pb_x=62.45;  theme_y=28.1
# window size row at 34.2 vh: four 8 vw buttons 0.8 vw apart from 32.8 vw
half_x=36.8;   one_x=45.6;              size_y=36.2
empty_x=10;    empty_y=60               # no control of the settings screen there
# routing screen: slot s at column s mod 3, row s / 3; centres 15 + 11.333 + 23.667 c vw, 25 + 12.5 r vh
slot0_x=26.33; slot0_y=25
slot4_x=50;    slot4_y=37.5
done_x=52.58;  done_y=86.375            # 50 vw + 3.4375 vh

# The numbers of the screenshots before each part in the whole walk.
declare -A first=([settings]=0 [routing]=8 [help]=11 [presets]=15)
parts="${part:-settings routing help presets}"
for p in $parts; do [ -n "${first[$p]:-}" ] || cg_fail "no part \"$p\" (settings, routing, help or presets)"; done
n=${first[${parts%% *}]}
shot() { n=$((n + 1)); cg_shot "$(printf 'walk-%02d-%s' "$n" "$1")"; }

# The window has taken the size that the editor saved, with the frame it had at start.
sized() { cg_geometry; [ $((CG_WIN_W - CG_W)) -eq "$frame" ]; }
after_resize() { cg_await "the window to take the chosen size" sized; cg_await "the screen to come to rest" cg_still; }

# The editor shows help page N: its picture is close to the page as the build drew it,
# stretched over the editor. Waiting for the page itself, not for the click, holds however
# long the program takes to prepare a page.
shows_page() {
  [ -f "$work/page$1-${CG_W}.png" ] ||
    convert "$pages/help$1.png" -resize "${CG_W}x${CG_H}!" "$work/page$1-${CG_W}.png" || return 1
  cg_capture "$work/now.png" && ! cg_farther "$(cg_distance "$work/page$1-${CG_W}.png" "$work/now.png")" 0.1
}
help_page() { cg_await "help page $1" shows_page "$1"; shot "help-$1"; }

# What each change is told by (shares of pixels, see cg_changed): an overlay or a theme
# over the whole editor; the routing blocks' names in the first two rows; the preset's
# name in its field.
whole=0.1
route_rows="0.01 15 19 70 24"
name_field="0.02 7.6 1.7 12.7 3.8"

cg_start "$program" "$home"
cg_wait_painted
cg_geometry
frame=$((CG_WIN_W - CG_W))

part_settings() {
  shot main
  cg_click $gear_x $gear_y;       cg_await_change $whole; shot settings
  cg_click $light_x $theme_y;     cg_await_change $whole; shot settings-theme-light
  cg_click $pb_x $theme_y;        cg_await_change $whole; shot settings-theme-pinkblue
  cg_click $dark_x $theme_y;      cg_await_change $whole; shot settings-theme-dark
  cg_click $half_x $size_y;       after_resize;           shot settings-size-half
  cg_click $one_x $size_y;        after_resize;           shot settings-size-one
  cg_click $empty_x $empty_y;     cg_await_change $whole; shot settings-closed
}

part_routing() {
  cg_click $route_x $route_y;     cg_await_change $whole; shot routing
  cg_drag $slot0_x $slot0_y $slot4_x $slot4_y 12; cg_await_change $route_rows; shot routing-dragged
  cg_click $done_x $done_y;       cg_await_change $whole; shot routing-done
}

part_help() {
  cg_click $help_x $help_y;       help_page 1
  cg_click 50 50;                 help_page 2
  cg_click 50 50;                 help_page 3
  cg_click 50 50;                 cg_await_change $whole; shot help-closed
}

part_presets() {
  cg_click $next_x $next_y;       cg_await_change $name_field; shot preset-next
  cg_click $next_x $next_y;       cg_await_change $name_field; shot preset-next-again
  cg_click $prev_x $prev_y;       cg_await_change $name_field; shot preset-prev
}

for p in $parts; do "part_$p"; done

cg_quit
echo "walkthrough ($parts) done: up to screenshot $n"
