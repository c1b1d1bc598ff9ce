#!/usr/bin/env bash
# Frames of the game's level on Mesa's software rasteriser (OpenGL under a private Xvfb whose
# screen is the game's own 960 x 540 window, so the game picks that mode) and on the recording
# device, each run in a copy of the default data. An input script in VR_INPUT_SCRIPT, when it
# names a file, is played by the game in both runs; without one the level plays by itself.
# The two devices are not the same work, so each frame is measured on its own, as a share of
# the game's 33.3 ms frame.
#
# Usage: mission.sh <build folder> [benchmark options]
set -euo pipefail
bench=$(realpath "$1/bench/MissionBench")
data=$(realpath "$1/data")
shift
if [ -n "${VR_INPUT_SCRIPT:-}" ]; then
    if [ -f "$VR_INPUT_SCRIPT" ]; then
        VR_INPUT_SCRIPT=$(realpath "$VR_INPUT_SCRIPT")
        export VR_INPUT_SCRIPT
        echo "== input script $VR_INPUT_SCRIPT"
    else
        echo "mission.sh: no input script $VR_INPUT_SCRIPT; the level plays by itself" >&2
        unset VR_INPUT_SCRIPT
    fi
fi
work=$(mktemp -d)
xvfb_screen=960x540x24
# shellcheck source=tools/xvfb.sh
source "$(dirname "$0")/../tools/xvfb.sh"
cp -r "$data" "$work/data"
cd "$work/data"
export SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
# Without an input script the menu chooses Start at once.
[ -n "${VR_INPUT_SCRIPT:-}" ] || export VR_MENU_START=1

echo "== OpenGL, software rasteriser"
SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe \
    "$bench" "$@"
echo "== recording device"
rm -rf "$work/user"
VR_HEADLESS=1 SDL_VIDEODRIVER=dummy "$bench" "$@"
