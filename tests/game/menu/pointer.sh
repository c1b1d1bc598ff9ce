#!/usr/bin/env bash
# The front end's menu with the X server's own pointer, as a player uses it, on a private Xvfb
# of 960 x 540 (where the menu's items lie at known places) whose screen is read back from its
# frame-buffer file: once Start shows lit, the pointer moves (no button yet) over Quit, which
# must light; then a click shorter than a frame must choose it, and the game end with exit
# code 0.
#
# Usage: pointer.sh <game> <default data folder>
set -euo pipefail
name=pointer
# shellcheck source=tests/game/menu/xgame.sh
source "$(dirname "$0")/xgame.sh" "$@"
start_game

# lit <item>: whether the menu's item (0 Start, 1 Continue, 2 Options, 3 Quit) shows in the highlight's
# yellow on the screen now.
lit() {
    python3 "$here/lit.py" "$work/Xvfb_screen0" "$1"
}
wait_until 180 lit 0 || fail "the menu did not show Start lit"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended by itself"
# The menu lights an item when the pointer moves: a few steps inside Quit's text.
step=0
over_quit() {
    step=$((step + 1))
    xdotool mousemove $((605 + step % 4 * 10)) 334
    sleep 0.2
    lit 3
}
wait_until 20 over_quit || fail "the pointer over Quit did not light it"
xdotool click 1
expect_exit_zero "a click on the lit Quit did not end the game"
echo "pointer: Quit lit under the pointer and chosen by a click"
