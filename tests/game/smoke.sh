#!/usr/bin/env bash
# Starts the game on the default data with no display, lets it run frames, then asks it to
# close (SDL turns SIGTERM into a quit request) and expects a clean exit 0.
set -u
game=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$data" "$work/data"
cd "$work/data"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
"$game" &
pid=$!
sleep 2
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the game ended by itself with $?" >&2
    exit 1
fi
kill -TERM "$pid"
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "the game did not close" >&2
    exit 1
fi
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || { echo "the game exited with $rc" >&2; exit 1; }
