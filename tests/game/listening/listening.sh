#!/usr/bin/env bash
# Listens to the game on its default data: it runs headless with OpenAL Soft's file backend
# writing what would be heard, until SIGTERM ends it (which must close the file); then
# measure.py checks the samples. With SDL's dummy audio driver and no OpenAL driver named,
# the game is silent: it writes nothing and says nothing about sound.
#
# Usage: listening.sh <case> <game> <default data folder> <lsan suppressions>
# Cases: hears (samples not silent once the level shows), music (the music's 440 Hz is in
# them), menu (the front end's menu, left alone, plays its ambient sound), dummy (silent, no
# message), bad-music (random bytes as the music's stream: one line naming it, and the level
# plays on without it, heard, to the frame count's end with exit code 0).
set -u
case_name=$1
game=$2
data=$3
suppressions=$4
here=$(cd "$(dirname "$0")" && pwd)
run_name=$case_name
# shellcheck source=tests/support/game-run.sh
source "$here/../../support/game-run.sh"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset DISPLAY WAYLAND_DISPLAY ALSOFT_DRIVERS ALSOFT_CONF
# The menu chooses Start at once: what is heard is the first mission; or it stays on the menu.
if [ "$case_name" = menu ]; then unset VR_MENU_START; else export VR_MENU_START=1; fi
printf '[wave]\nfile = %s\n' "$work/out.wav" >"$work/alsoft.conf"
if [ "$case_name" != dummy ]; then
    export ALSOFT_DRIVERS=wave ALSOFT_CONF="$work/alsoft.conf"
fi

if [ "$case_name" = bad-music ]; then
    # The same bytes every run, as long as the real stream.
    python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(75).randbytes(8876))' >Audio/Music.fsb
    # Five seconds of the level, on the wall clock; the game ends itself.
    VR_FRAMES=150 timeout 120 "$game" >"$work/game.log" 2>&1
    rc=$?
    [ "$rc" -eq 0 ] || fail "the game ended with $rc"
else
    "$game" >"$work/game.log" 2>&1 &
    pid=$!
    # The level shows within a second or two; the rest is what is measured.
    sleep 5
    kill -0 "$pid" 2>/dev/null || fail "the game ended by itself"
    stop_game "$pid" 5
    pid=
    [ "$rc" -eq 0 ] || [ "$rc" -eq 143 ] || fail "the game ended with $rc"
fi

case "$case_name" in
hears | music | menu)
    [ -s "$work/out.wav" ] || fail "no samples were written"
    python3 "$here/measure.py" "$case_name" "$work/out.wav" || fail "the samples do not pass"
    ;;
bad-music)
    if [ "$(wc -l <"$work/game.log")" -ne 1 ] || ! grep -q 'Audio/Music\.fsb' "$work/game.log"; then
        fail "the game did not say once that it cannot play Audio/Music.fsb"
    fi
    [ -s "$work/out.wav" ] || fail "no samples were written"
    python3 "$here/measure.py" hears "$work/out.wav" || fail "the level was not heard"
    ;;
dummy)
    [ ! -e "$work/out.wav" ] || fail "the dummy driver wrote samples"
    if grep -qiE 'sound|audio|openal|alsoft' "$work/game.log"; then fail "the game spoke of sound"; fi
    ;;
*)
    fail "unknown case"
    ;;
esac
exit 0
