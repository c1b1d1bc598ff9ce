#!/usr/bin/env bash
# The mission's combat pictures: the game plays the combat input script from the menu and its
# frame COMBAT_FRAME, with the HUD, a raider and the shots' tracers on it, is compared with
# combat.png, and the frame FIRE_FRAME of the heaviest fire (the player's burst and the raiders'
# shots passing the camera) with combat-fire.png (the default-scene test's runner,
# picture/picture.sh). The script replays the same
# fight only in a 960 x 540 window (the shots' aim assist is measured in pixels), so the game
# draws on a private Xvfb of that size. Without combat.input there is nothing to take: said,
# and not failed.
#
# Usage: picture.sh <game> <default data folder> [--update] [--script=<input script>]
#                   [--frame=<n>]
#   --update: the pictures become the references (after the checks); --script and --frame
#   point it at another script or one frame (compared with combat.png).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
COMBAT_FRAME=285
FIRE_FRAME=390
script=$here/combat.input
WON_FRAME=540
# A hit on the player's craft in the idle run: the view's edges flash.
HIT_FRAME=265
# The heavy volley on its way to the raider it locked on to, its glow at the head of its trail,
# the next raider under the reticle bracketed with its distance; and the second volley's blast
# on the raider it destroys.
HEAVY_FRAME=175
BLAST_FRAME=317
# Each entry: the frame, its reference, the picture's checks, and the input script when it is
# not the combat run's.
frames="$COMBAT_FRAME:combat.png:combat $FIRE_FRAME:combat-fire.png:combat $WON_FRAME:combat-won.png:won"
frames+=" $HEAVY_FRAME:combat-heavy.png:target $BLAST_FRAME:combat-blast.png:blast $HIT_FRAME:hit.png:hit:idle.input"
update=
for option in "${@:3}"; do
    case "$option" in
    --update) update=--update ;;
    --script=*) script=${option#--script=} ;;
    --frame=*) frames="${option#--frame=}:combat.png:combat" ;;
    *) echo "picture: unknown option $option" >&2; exit 2 ;;
    esac
done
if [ ! -f "$script" ]; then
    [ "$script" = "$here/combat.input" ] || { echo "picture: no input script $script" >&2; exit 1; }
    echo "picture: no $script yet: the combat picture is not taken"
    exit 0
fi
work=$(mktemp -d)
xvfb_screen=960x540x24
# shellcheck source=tools/xvfb.sh
source "$here/../../../tools/xvfb.sh"
for entry in $frames; do
    IFS=: read -r frame reference checks own_script <<<"$entry"
    bash "$here/../picture/picture.sh" "$1" "$2" $update "--script=${own_script:+$here/}${own_script:-$script}" \
        "--frame=$frame" \
        "--reference=$here/$reference" "--checks=$checks"
done
