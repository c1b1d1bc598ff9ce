#!/usr/bin/env bash
# Listens to a whole scripted run: the game plays the input script headless on its default
# data, its frames kept to the wall clock (VR_REAL_TIME), with OpenAL Soft's file backend
# writing what would be heard; mix_clean.py then finds no clipped sample and no click in it, and
# with "balance" mix_balance.py finds the music under the fight.
#
# Usage: mix.sh <game> <default data folder> <lsan suppressions> <input script> <frames> [balance]
set -u
game=$(realpath "$1")
data=$(realpath "$2")
suppressions=$(realpath "$3")
script=$(realpath "$4")
frames=$5
balance=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
run_name=mix
# shellcheck source=tests/support/game-run.sh
source "$here/../../support/game-run.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset DISPLAY WAYLAND_DISPLAY VR_MENU_START
printf '[wave]\nfile = %s\n' "$work/out.wav" >"$work/alsoft.conf"
export ALSOFT_DRIVERS=wave ALSOFT_CONF="$work/alsoft.conf"
export VR_INPUT_SCRIPT=$script VR_REAL_TIME=1 VR_FRAMES=$frames
timeout 300 "$game" >"$work/game.log" 2>&1
rc=$?
[ "$rc" -eq 0 ] || fail "the game ended with $rc"
[ -s "$work/out.wav" ] || fail "no samples were written"
python3 "$here/mix_clean.py" "$work/out.wav" || fail "the mix is not clean"
if [ "$balance" = balance ]; then
    python3 "$here/mix_balance.py" "$work/out.wav" || fail "the mix is not balanced"
fi
exit 0
