#!/usr/bin/env bash
# Runs the game headless with the test settings: an input script and a frame limit.
#
# Usage: scripted.sh <case> <game> <default data folder> <lsan suppressions> <example input>
# Cases: malformed (a bad line: exit 2 and one line naming the file and the line, before the
# game sets anything up), missing (a script that cannot be read), frames (a bad VR_FRAMES),
# plays (the example input for 90 frames: the game ends by itself with exit 0 and no script
# error), quit (Start, then Esc in the level and the pause menu's Quit, its last item, which up
# from the first reaches: the game ends by itself, with no frame limit, with exit 0).
set -u
case_name=$1
game=$2
data=$3
suppressions=$4
example=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$case_name: $*" >&2
    [ -f "$work/game.log" ] && sed 's|^|  game: |' "$work/game.log" >&2
    exit 1
}

cp -r "$data" "$work/data"
cd "$work/data"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset DISPLAY WAYLAND_DISPLAY VR_INPUT_SCRIPT VR_FRAMES VR_SCREENSHOT

# run <limit seconds>: the game in the foreground, killed after the limit; its code in $rc.
run() {
    timeout -s KILL "$1" "$game" >"$work/game.log" 2>&1
    rc=$?
    [ "$rc" -ne 137 ] || fail "the game did not end within $1 seconds"
}

# refused <line>: exit 2 with the line as the only output, and nothing set up.
refused() {
    run 20
    [ "$rc" -eq 2 ] || fail "the game ended with $rc, not 2"
    [ "$(wc -l <"$work/game.log")" -eq 1 ] || fail "not one line on standard error"
    grep -qxF -- "$1" "$work/game.log" || fail "no line \"$1\""
    [ ! -e "$work/user" ] || fail "the game made its user folder before refusing"
}

case "$case_name" in
malformed)
    printf '# two good lines, then a bad one\n1 key down space\n5 key up space\n7 key down nokey\n' >"$work/bad.input"
    export VR_INPUT_SCRIPT="$work/bad.input"
    refused "voidrunners: input script $work/bad.input:4: unknown key \"nokey\""
    ;;
missing)
    export VR_INPUT_SCRIPT="$work/none.input"
    refused "voidrunners: input script $work/none.input cannot be opened (No such file or directory)"
    ;;
frames)
    export VR_FRAMES=ten
    refused "voidrunners: VR_FRAMES=ten is not a number of frames from 1"
    ;;
plays)
    export VR_INPUT_SCRIPT="$example" VR_FRAMES=90
    run 120
    [ "$rc" -eq 0 ] || fail "the game ended with $rc, not 0"
    ! grep -q 'script error' "$work/game.log" || fail "a script failed"
    ;;
quit)
    printf '50 key down enter\n51 key up enter\n100 key down esc\n101 key up esc\n' >"$work/quit.input"
    printf '110 key down up\n111 key up up\n120 key down enter\n121 key up enter\n' >>"$work/quit.input"
    export VR_INPUT_SCRIPT="$work/quit.input"
    run 120
    [ "$rc" -eq 0 ] || fail "the game ended with $rc, not 0"
    ! grep -q 'script error' "$work/game.log" || fail "a script failed"
    ;;
*)
    fail "unknown case"
    ;;
esac
exit 0
