#!/usr/bin/env bash
# Listens to the game's first shot: the game runs headless on its default data with OpenAL
# Soft's file backend writing what would be heard; shot_heard.py then finds the shot's
# frequency after the shot and not before it.
# Without an input script nothing fires (the level waits for the player): said, and not failed.
# With one, the game plays it with its frames kept to the wall clock (VR_REAL_TIME) and ends
# SECONDS_AFTER after the first shot's frame: the script's first fire event (the mouse's first
# button or the pad's right trigger, the default bindings of the light gun) unless a frame is
# given. A shot in frame n cannot sound before (n - 1) / 30 s.
#
# Usage: audio.sh <game> <default data folder> <lsan suppressions> <shot frequency in Hz>
#                 [input script [frame of the first shot]]
set -u
game=$(realpath "$1")
data=$(realpath "$2")
suppressions=$(realpath "$3")
frequency=$4
script=${5:+$(realpath "$5")}
shot_frame=${6:-}
SECONDS_AFTER=3
here=$(cd "$(dirname "$0")" && pwd)
run_name=audio
# shellcheck source=tests/support/game-run.sh
source "$here/../../support/game-run.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset DISPLAY WAYLAND_DISPLAY VR_INPUT_SCRIPT VR_FRAMES VR_MENU_START
printf '[wave]\nfile = %s\n' "$work/out.wav" >"$work/alsoft.conf"
export ALSOFT_DRIVERS=wave ALSOFT_CONF="$work/alsoft.conf"
if [ -z "$script" ]; then
    echo "audio: no input script: nothing fires, no shot to hear"
    exit 0
fi
[ -f "$script" ] || fail "no input script $script"
if [ -z "$shot_frame" ]; then
    shot_frame=$(awk '!/^[[:space:]]*#/ && (($2 == "mouse" && $3 == "down" && $4 == "b1") ||
                      ($2 == "pad" && $4 == "axis" && $5 == "rt" && $6 > 30)) { print $1; exit }' "$script")
    [ -n "$shot_frame" ] || fail "$script fires no shot"
fi
shot_time=$(awk -v frame="$shot_frame" 'BEGIN { printf "%.4f", (frame - 1) / 30 }')
export VR_INPUT_SCRIPT=$script VR_REAL_TIME=1 VR_FRAMES=$((shot_frame + SECONDS_AFTER * 30))
timeout 300 "$game" >"$work/game.log" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "the game ended with $rc"
[ -s "$work/out.wav" ] || fail "no samples were written"
python3 "$here/shot_heard.py" "$work/out.wav" "$frequency" "$shot_time" || fail "the samples do not pass"
exit 0
