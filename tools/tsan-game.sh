#!/usr/bin/env bash
# The game itself under ThreadSanitizer: builds the game and its default data in the TSan tree,
# then plays the combat input script headless (fixed steps, the recording device) for a few
# hundred frames. Any report ends the game and fails the stage; reports from libraries built
# without TSan are suppressed by name in tools/tsan.supp, each with its reason.
#
# Usage: tools/tsan-game.sh [TSan build folder [jobs]]; VR_TSAN_FRAMES sets the frame count.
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
trap 'rm -rf "$work"' EXIT
cp -r "$build/data" "$work/data"
cd "$work/data"
unset DISPLAY WAYLAND_DISPLAY VR_REAL_TIME VR_SCREENSHOT VR_MENU_START
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VR_HEADLESS=1 XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
export VR_INPUT_SCRIPT=$root/tests/game/mission/combat.input VR_FRAMES=$frames
# A report ends the game with its own exit code, so it cannot pass for the game's own end.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$root/tools/tsan.supp"
rc=0
timeout -s KILL 1200 "$game" >"$work/game.log" 2>&1 || rc=$?
if [ "$rc" -ne 0 ] || grep -q "ThreadSanitizer" "$work/game.log"; then
    cat "$work/game.log" >&2
    echo "tsan-game: the game ended with $rc after $frames frames of the combat input" >&2
    exit 1
fi
echo "tsan-game: $frames frames of the combat input, no report"
