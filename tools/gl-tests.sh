#!/usr/bin/env bash
# Runs the OpenGL device's tests on Mesa's software rasteriser under a private Xvfb display,
# the text items' and the video item's picture tests, then the picture tests (the game's frame
# on its default data, and the mission's combat frame, against their references), the front
# end's menu under the X server's pointer, the mouse captured in a level (and free on its pause
# menu), the window's size changed through the front end's Options, and the game's start with a
# cold shader cache, 20 times.
#
# Usage: gl-tests.sh <build folder>
set -euo pipefail
build=$1
work=$(mktemp -d)
# shellcheck source=tools/xvfb.sh
source "$(dirname "$0")/xvfb.sh"

export SDL_VIDEODRIVER=x11 VR_REQUIRE_GL=1 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
# Mesa's driver leaves blocks behind when it is unloaded at exit.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
"$build/tests/platform/gpu/gl/platform_gpu_gl_tests" --gtest_filter='GlGpu*' --gtest_brief=1
"$build/tests/render/render_tests" --gtest_filter='GlShaderDraw*' --gtest_brief=1
bash "$(dirname "$0")/../tests/ui/picture/text-picture.sh" "$build/tests/ui/ui_tests"
"$build/tests/ui/ui_tests" --gtest_filter='GlVideoPicture*' --gtest_brief=1
bash "$(dirname "$0")/../tests/game/picture/picture.sh" "$build/game/voidrunners" "$build/data"
bash "$(dirname "$0")/../tests/game/mission/picture.sh" "$build/game/voidrunners" "$build/data"
bash "$(dirname "$0")/../tests/game/menu/pointer.sh" "$build/game/voidrunners" "$build/data"
bash "$(dirname "$0")/../tests/game/menu/capture.sh" "$build/game/voidrunners" "$build/data"
bash "$(dirname "$0")/../tests/game/menu/resolution.sh" "$build/game/voidrunners" "$build/data"
bash "$(dirname "$0")/../tests/game/startup/cold-start.sh" "$build/game/voidrunners" "$build/data"
