#!/usr/bin/env bash
# Starts the game on its default data on the display in DISPLAY, takes the picture of one
# frame, checks what it shows and compares it with the reference (picture.py). The picture is
# kept beside the build, named after the reference (default-scene.ppm), for a look when it
# does not match; taking it ends the game. By default it is the default-scene test: frame 33 of a run whose menu
# chooses Start at once, with the HUD, against default-scene.png.
#
# Usage: picture.sh <game> <default data folder> [--update] [--script=<input script>]
#                   [--frame=<n>] [--reference=<png>] [--checks=hud|combat|won|hit|blast]
#                   [--mode=<width>x<height>]
#   --update: the picture becomes the reference (after the checks).
#   --script: the run plays the input script (from the menu) instead of starting at once.
#   --mode: the run starts from a profile that asks for that display mode (written by the
#           build's tests/game/make_profile), not the one the game picks from the desktop.
set -euo pipefail
game=$(realpath "$1")
data=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
update=
script=
frame=33
reference=$here/default-scene.png
checks=hud
mode=
for option in "$@"; do
    case "$option" in
    --update) update=--update ;;
    --script=*) script=$(realpath "${option#--script=}") ;;
    --frame=*) frame=${option#--frame=} ;;
    --reference=*) reference=$(realpath -m "${option#--reference=}") ;;
    --checks=*) checks=${option#--checks=} ;;
    --mode=*) mode=${option#--mode=} ;;
    *) echo "picture: unknown option $option" >&2; exit 2 ;;
    esac
done
picture=$(dirname "$game")/$(basename "$reference" .png).ppm

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data" "$work/data"
if [ -n "$mode" ]; then
    make_profile=$(dirname "$game")/../tests/game/make_profile
    mkdir -p "$work/user/Voidrunners/users/1"
    "$make_profile" "$work/user/Voidrunners/users/1/PRO-DATA.DAT" "${mode%x*}" "${mode#*x}" -1 0 1 ||
        { echo "picture: cannot write a profile for $mode" >&2; exit 1; }
fi
rm -f "$picture"
(
    cd "$work/data"
    export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
    export VR_SCREENSHOT="$picture" VR_SCREENSHOT_FRAME=$frame
    unset VR_INPUT_SCRIPT VR_FRAMES VR_MENU_START
    if [ -n "$script" ]; then
        export VR_INPUT_SCRIPT=$script
    else
        # The menu chooses Start at once: frame 33 is of the first mission, three frames later
        # than a start straight into it (the front end, its menu starting, the request's unload).
        export VR_MENU_START=1
    fi
    timeout 600 "$game" >"$work/game.log" 2>&1
) || { sed 's/^/  game: /' "$work/game.log" >&2; echo "picture: the game failed" >&2; exit 1; }
[ -s "$picture" ] || { sed 's/^/  game: /' "$work/game.log" >&2; echo "picture: no picture written" >&2; exit 1; }
python3 "$here/picture.py" "$picture" "$reference" $update "--$checks"
