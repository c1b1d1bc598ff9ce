#!/usr/bin/env bash
# The display mode chosen in the front end's Options, with the X server's keyboard, on a private
# Xvfb of 1920 x 1080: the game opens its window at the smallest mode of the desktop's shape
# (1280 x 720); Options, down to Resolution, right four times (through 1280 x 1024, 1366 x 768
# and 1600 x 900 of the adapter's list to 1920 x 1080), Back; the window must then be
# 1920 x 1080. Then in the level, the pause menu's Options, down to Resolution, left once
# (1600 x 900), Back and Esc: the window must be 1600 x 900 with the HUD's hull bar at its
# bottom centre (laid out again for the new size), the game still running, and a SIGTERM end it
# with exit code 0.
#
# Usage: resolution.sh <game> <default data folder>
set -euo pipefail
name=resolution
xvfb_screen=1920x1080x24
# shellcheck source=tests/game/menu/xgame.sh
source "$(dirname "$0")/xgame.sh" "$@"
start_game

# geometry: the game window's geometry as xdotool says it, or nothing before it shows.
geometry() {
    local window
    window=$(xdotool search --name "Void Runners" 2>/dev/null | head -n 1)
    [ -n "$window" ] && xdotool getwindowgeometry "$window" 2>/dev/null
}
# size: the window's size, as "<width>x<height>"; place: its left and top, as "<x> <y>".
size() { geometry | sed -n 's/^ *Geometry: //p'; }
place() { geometry | sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'; }
is_size() { [ "$(size)" = "$1" ]; }
wait_until 180 is_size 1280x720 || fail "the window is ${size:-not there}, not 1280x720 at the start"
# The menu builds itself once the front end runs.
sleep 5
press() {
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.4
    done
}
press Down Down Return
press Down Down Down Down Down Down Right Right Right Right Down Return
wait_until 60 is_size 1920x1080 || fail "after the change in Options the window is $(size), not 1920x1080"
sleep 2
# Options is lit: up twice to Start, and the level.
press Up Up Return
hud_at() { screen hud "$work/Xvfb_screen0" $(place) "${1%x*}" "${1#*x}"; }
wait_until 180 hud_at 1920x1080 || fail "the level's HUD did not show at 1920 x 1080"
sleep 2
press Escape Down Down Return
press Down Down Down Down Down Down Left Escape Escape
wait_until 60 is_size 1600x900 || fail "after the change in the pause menu's Options the window is $(size), not 1600x900"
wait_until 30 hud_at 1600x900 || fail "at 1600 x 900 the HUD's hull bar is not at the window's bottom centre"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended after the change"
kill -TERM "$game_pid"
wait_until 30 ended || fail "SIGTERM did not end the game"
rc=0
wait "$game_pid" || rc=$?
game_pid=
[ "$rc" -eq 0 ] || fail "the game ended with $rc"
echo "resolution: the window went from 1280 x 720 to 1920 x 1080 through Options, and to 1600 x 900 with the HUD laid out again through the pause menu's"
