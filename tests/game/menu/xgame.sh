# The set-up the menu's pointer runs share, sourced by each: a private Xvfb of 960 x 540 whose
# screen is read back from its frame-buffer file ($work/Xvfb_screen0), a copy of the data, and
# the game started on it with the X server's own pointer. The sourcing script sets `name` (its
# messages' prefix) and calls start_game with any VAR=value the run needs.
#
# A script may set xvfb_screen (such as 1920x1080x24) before sourcing it for another size.
#
# Usage: source xgame.sh <game> <default data folder>
game=$(realpath "$1")
data=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v xdotool >/dev/null || { echo "$name: no xdotool here: not tried"; exit 0; }
work=$(mktemp -d)
xvfb_screen=${xvfb_screen:-960x540x24}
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
    echo "$name: $*" >&2
    exit 1
}
# start_game [VAR=value...]: the game in the data's copy, its output in $work/game.log.
start_game() {
    (
        cd "$work/data"
        export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
        unset VR_INPUT_SCRIPT VR_FRAMES VR_MENU_START VR_SCREENSHOT
        [ "$#" -gt 0 ] && export "$@"
        exec "$game" >"$work/game.log" 2>&1
    ) &
    game_pid=$!
}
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
ended() { ! kill -0 "$game_pid" 2>/dev/null; }
# expect_exit_zero: the game ends by itself within 30 s, with exit code 0.
expect_exit_zero() {
    wait_until 30 ended || fail "$1"
    local rc=0
    wait "$game_pid" || rc=$?
    game_pid=
    [ "$rc" -eq 0 ] || fail "the game ended with $rc"
}
