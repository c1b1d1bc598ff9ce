#!/usr/bin/env bash
# The game itself under ThreadSanitizer: builds the game and its default data in the TSan tree,
# then plays three runs. The combat input script headless (fixed steps, the recording device)
# for a few hundred frames; the same on the OpenGL device (Mesa's llvmpipe on a private Xvfb)
# with sound through OpenAL Soft's file backend, so the render thread's contexts and the sound
# device's threads run beside the game's; and, on that device with sound too, a run that
# pauses, resumes and leaves the level for the front end (which stops the level and its music),
# whose menu then quits (tests/game/mission/quit.input): it must end by itself, its last two
# seconds the front end's ambient sound and not the level's music. Any report ends
# the game and fails the stage; reports from the libraries built without TSan are suppressed by
# name in tools/tsan.supp, each with its reason.
#
# Usage: tools/tsan-game.sh [TSan build folder [jobs]]; VR_TSAN_FRAMES sets the frame count of
# the combat runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && realpath "${1:-build-tsan}")
jobs=${2:-$(nproc)}
frames=${VR_TSAN_FRAMES:-300}
[ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVR_TSAN=ON -DVR_WERROR=ON
cmake --build "$build" -j "$jobs" --target voidrunners default_data
game=$build/game/voidrunners
work=$(mktemp -d)
# The combat input replays its fight in a window of this size.
xvfb_screen=960x540x24
# shellcheck source=tools/xvfb.sh
source "$root/tools/xvfb.sh"
cp -r "$build/data" "$work/data"
cd "$work/data"
unset WAYLAND_DISPLAY VR_REAL_TIME VR_SCREENSHOT VR_MENU_START VR_HEADLESS VR_FRAMES ALSOFT_DRIVERS ALSOFT_CONF
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work"
printf '[wave]\nfile = %s\n' "$work/out.wav" >"$work/alsoft.conf"
# A report ends the game with its own exit code, so it cannot pass for the game's own end.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp"
input=$root/tests/game/mission

# play NAME INPUT [VAR=VALUE...]: one run with a fresh user folder and the settings given.
play() {
    local name=$1 script=$2 start=$SECONDS rc=0
    shift 2
    rm -rf "$work/user" "$work/out.wav"
    env XDG_DATA_HOME="$work/user" VR_INPUT_SCRIPT="$script" "$@" timeout -s KILL 900 "$game" >"$work/game.log" 2>&1 ||
        rc=$?
    if [ "$rc" -ne 0 ] || grep -q "ThreadSanitizer" "$work/game.log"; then
        cat "$work/game.log" >&2
        echo "tsan-game: the game ended with $rc in the $name run" >&2
        exit 1
    fi
    echo "tsan-game: the $name run, no report ($((SECONDS - start)) s)"
}

play "headless combat ($frames frames)" "$input/combat.input" DISPLAY= SDL_VIDEODRIVER=dummy VR_HEADLESS=1 \
    VR_FRAMES="$frames"
# llvmpipe's rasteriser threads are few, so that the two-core CI machine keeps up.
on_gl=(SDL_VIDEODRIVER=x11 VR_REQUIRE_GL=1 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe LP_NUM_THREADS=2
    ALSOFT_DRIVERS=wave ALSOFT_CONF="$work/alsoft.conf")
play "OpenGL combat with sound ($frames frames)" "$input/combat.input" "${on_gl[@]}" VR_FRAMES="$frames"
play "OpenGL pause, resume and quit to the front end with sound" "$input/quit.input" "${on_gl[@]}"
listen=$root/tests/game/listening/measure.py
if [ ! -s "$work/out.wav" ] || ! python3 "$listen" menu "$work/out.wav" >/dev/null ||
    python3 "$listen" music "$work/out.wav" >/dev/null; then
    echo "tsan-game: the run did not end on the front end's menu with the level's music stopped" >&2
    exit 1
fi
