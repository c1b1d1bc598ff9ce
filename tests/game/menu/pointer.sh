#!/usr/bin/env bash
# The front end's menu with the X server's own pointer, as a player uses it, on a private Xvfb
# of 960 x 540 (where the menu's items lie at known places) whose screen is read back from its
# frame-buffer file: once Start shows lit, the pointer moves (no button yet) over Quit, which
# must light; then a click shorter than a frame must choose it, and the game end with exit
# code 0.
#
# Usage: pointer.sh <game> <default data folder>
set -euo pipefail
game=$(realpath "$1")
data=$2
here=$(cd "$(dirname "$0")" && pwd)
command -v xdotool >/dev/null || { echo "pointer: no xdotool here: not tried"; exit 0; }
work=$(mktemp -d)
xvfb_screen=960x540x24
xvfb_fbdir=$work
# shellcheck source=tools/xvfb.sh
source "$here/../../../tools/xvfb.sh"
cp -r "$data" "$work/data"
game_pid=
stop_game() {
    [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null && wait "$game_pid" 2>/dev/null
    cleanup
}
trap stop_game EXIT
fail() {
    sed 's/^/  game: /' "$work/game.log" >&2
    echo "pointer: $*" >&2
    exit 1
}
(
    cd "$work/data"
    export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
    unset VR_INPUT_SCRIPT VR_FRAMES VR_MENU_START VR_SCREENSHOT
    exec "$game" >"$work/game.log" 2>&1
) &
game_pid=$!

# lit <item>: whether the menu's item (0 Start, 1 Continue, 2 Quit) shows in the highlight's
# yellow on the screen now.
lit() {
    python3 "$here/lit.py" "$work/Xvfb_screen0" "$1"
}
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
wait_until 180 lit 0 || fail "the menu did not show Start lit"
kill -0 "$game_pid" 2>/dev/null || fail "the game ended by itself"
# The menu lights an item when the pointer moves: a few steps inside Quit's text.
step=0
over_quit() {
    step=$((step + 1))
    xdotool mousemove $((605 + step % 4 * 10)) 298
    sleep 0.2
    lit 2
}
wait_until 20 over_quit || fail "the pointer over Quit did not light it"
xdotool click 1
ended() { ! kill -0 "$game_pid" 2>/dev/null; }
wait_until 30 ended || fail "a click on the lit Quit did not end the game"
rc=0
wait "$game_pid" || rc=$?
game_pid=
[ "$rc" -eq 0 ] || fail "the game ended with $rc"
echo "pointer: Quit lit under the pointer and chosen by a click"
