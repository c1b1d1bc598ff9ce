#!/usr/bin/env bash
# Runs the game once for every asset of the default data, that asset cut to no bytes (the data
# tool's asset number; with "half", cut to the first half of its bytes), on the combat input
# script: each run must end by itself, without a sanitizer report, a crash or a hang, and print
# one line more than the run on the whole data (the one naming the asset it could not load). A
# game start per asset: too slow for CI. Prints one line per asset and a summary; exit 1 when
# any run failed.
#
# Usage: tools/cut-assets.sh [sanitized build folder [frames [half]]]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$root" && realpath "${1:-build-test}")
frames=${2:-120}
half=${3:-}
tool=$build/tools/make_default_data
game=$build/game/voidrunners
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY VR_REAL_TIME VR_SCREENSHOT VR_MENU_START
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy VR_HEADLESS=1 XDG_RUNTIME_DIR="$work"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export VR_INPUT_SCRIPT=$root/tests/game/mission/combat.input VR_FRAMES=$frames

# run <data folder> <log>: the game in the folder with a fresh user folder; its code in $rc.
run() {
    rm -rf "$work/user"
    (cd "$1" && XDG_DATA_HOME="$work/user" timeout -s KILL 300 "$game" >"$2" 2>&1)
    rc=$?
}

"$tool" "$work/whole" -1 >"$work/count" || { echo "cut-assets: the data tool failed" >&2; exit 1; }
count=$(awk '{ print $NF }' "$work/count")
run "$work/whole" "$work/whole.log"
[ "$rc" -eq 0 ] || { cat "$work/whole.log" >&2; echo "cut-assets: the game on the whole data ended with $rc" >&2; exit 1; }
failed=0
for ((i = 0; i < count; ++i)); do
    rm -rf "$work/cut"
    name=$("$tool" "$work/cut" "$i" ${half:+"$half"} | awk '{ print $1 }')
    run "$work/cut" "$work/cut.log"
    grep -vxF -f "$work/whole.log" "$work/cut.log" >"$work/new.log"
    lines=$(wc -l <"$work/new.log")
    if [ "$rc" -eq 137 ]; then
        verdict="hang"
    elif grep -qE "Sanitizer|runtime error:" "$work/cut.log"; then
        verdict="sanitizer report"
    elif [ "$rc" -ne 0 ]; then
        verdict="ended with $rc"
    elif [ "$lines" -ne 1 ]; then
        verdict="$lines lines"
    else
        verdict="ok"
    fi
    [ "$verdict" = ok ] || failed=$((failed + 1))
    printf '%3d %-32s %-18s %s\n' "$i" "$name" "$verdict" "$(head -n 1 "$work/new.log")"
    if [ "$verdict" != ok ] && [ "$verdict" != "$lines lines" ]; then
        sed 's/^/      /' "$work/cut.log" | tail -n 40
    fi
done
echo "cut-assets: $count assets, $failed runs not as they should be"
[ "$failed" -eq 0 ]
