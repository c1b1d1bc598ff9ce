#!/usr/bin/env bash
# Runs the game headless on its default data with the mission script in the front end's page
# and a fresh HOME, waits until the script's save slot, board time and achievement (its last
# step) are in the user folder, then ends the game with SIGTERM: it must end cleanly and leave
# them there.
#
# Usage: mission.sh <game> <default data folder> <make_mission_database> <lsan suppressions>
set -u
game=$1
data=$2
make_mission_database=$3
suppressions=$4
run_name=mission
# shellcheck source=tests/support/game-run.sh
source "$(dirname "$0")/../../support/game-run.sh"
# Its failures also list the files the game wrote.
fail() {
    echo "mission: $*" >&2
    [ -f "$work/game.log" ] && sed 's|^|  game.log: |' "$work/game.log" >&2
    [ -d "$work/home" ] && (cd "$work/home" && find . -type f | sed 's|^|  file: |') >&2
    exit 1
}
"$make_mission_database" . || fail "cannot write the game database"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work" HOME="$work/home"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset XDG_DATA_HOME DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
user="$HOME/.local/share/Voidrunners"

# found: the slot's two files, the user's time on the first board and the unlock.
found() {
    [ -s "$user/users/1/Voidrunners1/HEADER.DAT" ] && [ -s "$user/users/1/Voidrunners1/SAVE.DAT" ] &&
        grep -qx '1 95' "$user/leaderboards/Sector1a" 2>/dev/null &&
        grep -qx Pilot "$user/users/1/achievements" 2>/dev/null
}

"$game" >"$work/game.log" 2>&1 &
pid=$!
# A sanitized game on a loaded machine takes a while to reach its level.
for _ in $(seq 600); do
    found && break
    kill -0 "$pid" 2>/dev/null || { wait "$pid"; fail "the game ended by itself with $?"; }
    sleep 0.1
done
found || fail "the slot, the time and the achievement did not all appear"
stop_game "$pid" 10
pid=
[ "$rc" -eq 0 ] || fail "the game ended with $rc"
found || fail "the files are gone after the game ended"
exit 0
