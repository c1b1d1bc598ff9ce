#!/usr/bin/env bash
# Frames of the game's level on Mesa's software rasteriser (OpenGL under a private Xvfb whose
# screen is the game's own window, 960 x 540 unless MISSION_SCREEN says otherwise, such as
# 1280x720, so the game picks that mode) and on the recording device, each run in a copy of
# the default data. An input script in VR_INPUT_SCRIPT, when it names a file, is played by the
# game as its entry plays it: the menu's Start and the level as the script flies it, one round a
# run of the game (MISSION_ROUNDS, 5 unless set), each from a new user folder. Without one the
# menu chooses Start at once and the level plays by itself, the benchmark's repetitions its
# rounds. The two devices are not the same work, so each frame is measured on its own.
#
# Usage: mission.sh <build folder> [benchmark options]
set -euo pipefail
bench=$(realpath "$1/bench/MissionBench")
data=$(realpath "$1/data")
shift
rounds=1
if [ -n "${VR_INPUT_SCRIPT:-}" ]; then
    if [ -f "$VR_INPUT_SCRIPT" ]; then
        VR_INPUT_SCRIPT=$(realpath "$VR_INPUT_SCRIPT")
        export VR_INPUT_SCRIPT
        rounds=${MISSION_ROUNDS:-5}
        echo "== input script $VR_INPUT_SCRIPT, $rounds rounds"
    else
        echo "mission.sh: no input script $VR_INPUT_SCRIPT; the level plays by itself" >&2
        unset VR_INPUT_SCRIPT
    fi
fi
screen=${MISSION_SCREEN:-960x540}
work=$(mktemp -d)
xvfb_screen=${screen}x24
# shellcheck source=tools/xvfb.sh
source "$(dirname "$0")/../tools/xvfb.sh"
cp -r "$data" "$work/data"
cd "$work/data"
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work"
# Without an input script the menu chooses Start at once.
[ -n "${VR_INPUT_SCRIPT:-}" ] || export VR_MENU_START=1

# Runs the benchmark $rounds times, each with a new user folder.
play() {
    for round in $(seq "$rounds"); do
        rm -rf "$work/user"
        XDG_DATA_HOME="$work/user" "$bench" "$@" 2>&1 | grep -E "BM_MissionFrames|MissionBench|ERROR" | sed "s/^/round $round: /" || true
    done
}

echo "== OpenGL, software rasteriser, $screen"
SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe play "$@"
echo "== recording device"
VR_HEADLESS=1 SDL_VIDEODRIVER=dummy play "$@"
