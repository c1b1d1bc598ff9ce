# Sourced by the scripts that run the game on a copy of its default data, after they set
# run_name (the prefix of their messages) and data (the data folder). It makes $work, copies
# the data to $work/data and moves there; fail prints its message and the game's log and ends
# the script; at the end the game in $pid, when set, is killed and $work removed.
work=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$run_name: $*" >&2
    [ -f "$work/game.log" ] && sed 's|^|  game.log: |' "$work/game.log" >&2
    exit 1
}

# stop_game <pid> <seconds> ends the game with SIGTERM, gives it that long to end (else fails)
# and sets rc to its exit code.
stop_game() {
    local pid=$1
    kill -TERM "$pid"
    for _ in $(seq $(($2 * 50))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
    kill -0 "$pid" 2>/dev/null && fail "the game did not end on SIGTERM"
    wait "$pid"
    rc=$?
}

cp -r "$data" "$work/data"
cd "$work/data" || fail "cannot enter $work/data"
