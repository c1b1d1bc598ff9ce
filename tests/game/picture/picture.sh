#!/usr/bin/env bash
# Starts the game on its default data on the display in DISPLAY, takes the picture of frame
# 33, checks that it shows the HUD and compares it with the reference (picture.py). The picture is kept beside the build
# as default-scene.ppm for a look when it does not match.
#
# Usage: picture.sh <game> <default data folder> [--update]
#   --update: the picture becomes the reference (after the black and uniform checks).
set -euo pipefail
game=$(realpath "$1")
data=$2
update=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
reference=$here/default-scene.png
picture=$(dirname "$game")/default-scene.ppm

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data" "$work/data"
rm -f "$picture"
(
    cd "$work/data"
    export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
    # The menu chooses Start at once: the picture is of the first mission, three frames later
    # than a start straight into it (the front end, its menu starting, the request's unload).
    export VR_SCREENSHOT="$picture" VR_SCREENSHOT_FRAME=33 VR_MENU_START=1
    timeout 120 "$game" >"$work/game.log" 2>&1
) || { sed 's/^/  game: /' "$work/game.log" >&2; echo "picture: the game failed" >&2; exit 1; }
[ -s "$picture" ] || { sed 's/^/  game: /' "$work/game.log" >&2; echo "picture: no picture written" >&2; exit 1; }
if [ "$update" = --update ]; then
    python3 "$here/picture.py" "$picture" "$reference" --update --hud
else
    python3 "$here/picture.py" "$picture" "$reference" --hud
fi
