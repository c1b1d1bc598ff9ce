#!/usr/bin/env bash
# Runs the OpenGL device's tests on Mesa's software rasteriser under a private Xvfb display,
# then the picture test: the game's frame on its default data against the reference.
#
# Usage: gl-tests.sh <build folder>
set -euo pipefail
build=$1
work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill -TERM "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it listens.
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "gl-tests: Xvfb did not start" >&2; exit 1; }

export DISPLAY=":$(head -n 1 "$work/display")" SDL_VIDEODRIVER=x11 VR_REQUIRE_GL=1 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# Mesa's driver leaves blocks behind when it is unloaded at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$build/tests/platform/platform_tests" --gtest_filter='GlGpu*' --gtest_brief=1
"$build/tests/render/render_tests" --gtest_filter='GlShaderDraw*' --gtest_brief=1
bash "$(dirname "$0")/../tests/game/picture/picture.sh" "$build/game/voidrunners" "$build/data"
