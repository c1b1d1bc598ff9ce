#!/usr/bin/env bash
# The mouse in a level with the X server's own pointer, on a private Xvfb of 960 x 540 whose
# screen is read back from its frame-buffer file: the level starts from the menu at once; the
# pointer is pushed to the screen's right edge and on past it, and the view must keep turning
# (two screens a second apart differ far more than two with the mouse still); then Esc pauses
# the level and the pointer, free again, lights the pause menu's Quit, whose click ends the game.
#
# Usage: capture.sh <game> <default data folder>
set -euo pipefail
name=capture
# shellcheck source=tests/game/menu/xgame.sh
source "$(dirname "$0")/xgame.sh" "$@"
start_game VR_MENU_START=1

wait_until 180 screen hud "$work/Xvfb_screen0" || fail "the level's HUD did not show"
# Let the opening frames settle, the pointer in the window.
xdotool mousemove 480 270
sleep 2
# Still: two screens a second apart.
screen save "$work/Xvfb_screen0" "$work/still-a"
sleep 1
screen save "$work/Xvfb_screen0" "$work/still-b"
# Pushed right: at the edge first, then on past it, all the time.
xdotool mousemove 959 270
(while true; do xdotool mousemove_relative -- 12 0; sleep 0.02; done) &
pusher=$!
sleep 2
screen save "$work/Xvfb_screen0" "$work/pushed-a"
sleep 1
screen save "$work/Xvfb_screen0" "$work/pushed-b"
kill "$pusher"
wait "$pusher" 2>/dev/null || true
pusher=
still=$(screen diff "$work/still-a" "$work/still-b")
pushed=$(screen diff "$work/pushed-a" "$work/pushed-b")
python3 -c "import sys; sys.exit(0 if $pushed > 4 * $still + 2 else 1)" ||
    fail "pushed past the edge the view changed by $pushed, still by $still: it stopped turning"

# The pause menu: Resume lit at first; the pointer over Quit lights it, a click chooses it.
xdotool key Escape
sleep 1
step=0
over_quit() {
    step=$((step + 1))
    xdotool mousemove $((470 + step % 4 * 6)) 261
    sleep 0.2
    screen lit "$work/Xvfb_screen0" 455 252 505 272
}
wait_until 20 over_quit || fail "on the pause menu the pointer over Quit did not light it"
xdotool click 1
expect_exit_zero "a click on the lit Quit did not end the game"
echo "capture: the view turned on past the screen's edge ($pushed against $still still); the pause menu's pointer was free"
