#!/usr/bin/env bash
# Listens to the game's first shot: the game runs headless on its default data with OpenAL
# Soft's file backend writing what would be heard, plays the input script when one is given
# (else the level plays by itself; its script fires on its second frame), and ends on SIGTERM,
# which closes the file; shot_heard.py then finds the shot's frequency after the shot and not
# before it.
#
# Usage: audio.sh <game> <default data folder> <lsan suppressions> <shot frequency in Hz>
#                 [input script]
set -u
game=$(realpath "$1")
data=$(realpath "$2")
suppressions=$(realpath "$3")
frequency=$4
script=${5:+$(realpath "$5")}
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "audio: $*" >&2
    [ -f "$work/game.log" ] && sed 's|^|  game.log: |' "$work/game.log" >&2
    exit 1
}

cp -r "$data" "$work/data"
cd "$work/data"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset DISPLAY WAYLAND_DISPLAY VR_INPUT_SCRIPT
# Without an input script the menu chooses Start at once.
export VR_MENU_START=1
printf '[wave]\nfile = %s\n' "$work/out.wav" >"$work/alsoft.conf"
export ALSOFT_DRIVERS=wave ALSOFT_CONF="$work/alsoft.conf"
if [ -n "$script" ]; then
    [ -f "$script" ] || fail "no input script $script"
    export VR_INPUT_SCRIPT=$script
fi

"$game" >"$work/game.log" 2>&1 &
pid=$!
# The level shows within a second or two, and the shot soon after it.
sleep 6
if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    for _ in $(seq 250); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
    kill -0 "$pid" 2>/dev/null && fail "the game did not end on SIGTERM"
fi
wait "$pid"
rc=$?
pid=
[ "$rc" -eq 0 ] || [ "$rc" -eq 143 ] || fail "the game ended with $rc"
[ -s "$work/out.wav" ] || fail "no samples were written"
python3 "$here/shot_heard.py" "$work/out.wav" "$frequency" || fail "the samples do not pass"
exit 0
