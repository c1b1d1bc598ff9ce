#!/usr/bin/env bash
# One frame of the default scene on Mesa's software rasteriser (OpenGL under a private Xvfb)
# and on the recording device, each run in a copy of the default data.
#
# Usage: default-scene.sh <build folder> [benchmark options]
set -euo pipefail
bench=$(realpath "$1/bench/DefaultSceneBench")
data=$(realpath "$1/data")
shift
work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill -TERM "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
cp -r "$data" "$work/data"
cd "$work/data"
export SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"

Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "default-scene: Xvfb did not start" >&2; exit 1; }

echo "== OpenGL, software rasteriser"
DISPLAY=":$(head -n 1 "$work/display")" SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe \
    "$bench" "$@"
echo "== recording device"
VR_HEADLESS=1 SDL_VIDEODRIVER=dummy "$bench" "$@"
