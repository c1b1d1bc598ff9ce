#!/usr/bin/env bash
# Starts the game on its default data on the display in DISPLAY with Mesa's shader cache off,
# so that every shader is compiled afresh as on a first run, a number of times in a row. Each
# run must draw its third frame, write it and end by itself with 0.
#
# Usage: cold-start.sh <game> <default data folder> [runs, 20 unless given]
set -euo pipefail
game=$(realpath "$1")
data=$2
runs=${3:-20}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data" "$work/data"
cd "$work/data"
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
export MESA_SHADER_CACHE_DISABLE=true LIBGL_ALWAYS_SOFTWARE=1
export VR_SCREENSHOT="$work/frame.ppm" VR_SCREENSHOT_FRAME=3
for run in $(seq "$runs"); do
    rm -f "$VR_SCREENSHOT"
    rc=0
    timeout 60 "$game" >"$work/game.log" 2>&1 || rc=$?
    if [ "$rc" -ne 0 ] || [ ! -s "$VR_SCREENSHOT" ]; then
        sed 's/^/  game: /' "$work/game.log" >&2
        echo "cold-start: run $run of $runs ended with $rc before drawing its frame" >&2
        exit 1
    fi
done
