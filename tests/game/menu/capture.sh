#!/usr/bin/env bash
# The mouse in a level with the X server's own pointer, on a private Xvfb of 960 x 540 whose
# screen is read back from its frame-buffer file: the level starts from the menu at once; the
# pointer is pushed to the screen's right edge and on past it, and the view must keep turning
# (two screens a second apart differ far more than two with the mouse still); then Esc pauses
# the level and the pointer, free again, lights the pause menu's Quit, whose click ends the game.
#
# Usage: capture.sh <game> <default data folder>
set -euo pipefail
game=$(realpath "$1")
data=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v xdotool >/dev/null || { echo "capture: no xdotool here: not tried"; exit 0; }
work=$(mktemp -d)
xvfb_screen=960x540x24
xvfb_fbdir=$work
# shellcheck source=tools/xvfb.sh
source "$here/../../../tools/xvfb.sh"
cp -r "$data" "$work/data"
game_pid=
pusher=
stop_game() {
    [ -n "$pusher" ] && kill "$pusher" 2>/dev/null
    [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
    cleanup
}
trap stop_game EXIT
fail() {
    sed 's/^/  game: /' "$work/game.log" >&2
    echo "capture: $*" >&2
    exit 1
}
(
    cd "$work/data"
    export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
    export VR_MENU_START=1
    unset VR_INPUT_SCRIPT VR_FRAMES VR_SCREENSHOT
    exec "$game" >"$work/game.log" 2>&1
) &
game_pid=$!

screen() { python3 "$here/screen.py" "$@"; }
# wait_until <seconds> <command...>: true once the command is, within the time.
wait_until() {
    local end=$((SECONDS + $1))
    shift
    while [ "$SECONDS" -lt "$end" ]; do
        "$@" && return 0
        kill -0 "$game_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}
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
    xdotool mousemove $((470 + step % 4 * 6)) 225
    sleep 0.2
    screen lit "$work/Xvfb_screen0" 455 216 505 236
}
wait_until 20 over_quit || fail "on the pause menu the pointer over Quit did not light it"
xdotool click 1
ended() { ! kill -0 "$game_pid" 2>/dev/null; }
wait_until 30 ended || fail "a click on the lit Quit did not end the game"
rc=0
wait "$game_pid" || rc=$?
game_pid=
[ "$rc" -eq 0 ] || fail "the game ended with $rc"
echo "capture: the view turned on past the screen's edge ($pushed against $still still); the pause menu's pointer was free"
