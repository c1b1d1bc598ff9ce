#!/usr/bin/env bash
# The GL device benchmark on Mesa's software rasteriser under a private Xvfb display.
#
# Usage: gl-device.sh <build folder> [benchmark options]
set -euo pipefail
bench=$(realpath "$1/bench/GlDeviceBench")
shift
work=$(mktemp -d)
# shellcheck source=tools/xvfb.sh
source "$(dirname "$0")/../tools/xvfb.sh"
SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe "$bench" "$@"
