#!/usr/bin/env bash
# One frame of the default scene on Mesa's software rasteriser (OpenGL under a private Xvfb)
# and on the recording device, each run in a copy of the default data. The two are not the
# same work (the one rasterises, the other logs its calls), so neither is a baseline of the
# other: each frame is measured on its own, as a share of the game's 33.3 ms frame.
#
# Usage: default-scene.sh <build folder> [benchmark options]
set -euo pipefail
bench=$(realpath "$1/bench/DefaultSceneBench")
data=$(realpath "$1/data")
shift
work=$(mktemp -d)
# shellcheck source=tools/xvfb.sh
source "$(dirname "$0")/../tools/xvfb.sh"
cp -r "$data" "$work/data"
cd "$work/data"
export SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work" VR_MENU_START=1

echo "== OpenGL, software rasteriser"
SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe \
    "$bench" "$@"
echo "== recording device"
VR_HEADLESS=1 SDL_VIDEODRIVER=dummy "$bench" "$@"
