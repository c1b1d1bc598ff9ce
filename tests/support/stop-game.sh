# Sourced by the scripts that run the game in the background. stop_game <pid> <seconds> ends
# the game with SIGTERM, gives it that long to end (else the caller's fail says so) and sets rc
# to its exit code.
stop_game() {
    local pid=$1
    kill -TERM "$pid"
    for _ in $(seq $(($2 * 50))); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
    kill -0 "$pid" 2>/dev/null && fail "the game did not end on SIGTERM"
    wait "$pid"
    rc=$?
}
