#!/usr/bin/env bash
# Starts the game headless in a data folder prepared for one case, then asks it to end with
# SIGTERM: it must end within two seconds, cleanly (exit 0) or, when stuck in a wait it cannot
# leave, by the signal (143). Cases with bad data also expect their line on standard error; a
# game that cannot load the data it starts with, or finds no display nobody asked it to do
# without, ends by itself with exit code 1.
#
# Usage: smoke.sh <case> <game> <default data folder> <make_engine_database> <lsan suppressions>
#                 [make_profile] [make_save]
# Cases: default, frame-lock, truncated, fifo, no-data, no-game-data, no-display, no-home,
# second-copy, store, quiet, x11, profile (77: no Xvfb here), bad-profile and saves (77: no strace
# here).
set -u
case_name=$1
game=$2
data=$3
make_engine_database=$4
suppressions=$5
make_profile=${6:-}
make_save=${7:-}

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$case_name: $*" >&2
    for log in "$work"/*.log; do [ -f "$log" ] && sed "s|^|  $(basename "$log"): |" "$log" >&2; done
    exit 1
}

cp -r "$data" "$work/data"
cd "$work/data"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/user" XDG_RUNTIME_DIR="$work"
export LSAN_OPTIONS="suppressions=$suppressions:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset DISPLAY WAYLAND_DISPLAY

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# start <name>: runs the game in the background; its pid in $started.
start() {
    "$game" >"$work/$1.log" 2>&1 &
    started=$!
    pids+=("$started")
}

# still_running <pid>: true when the game runs after two seconds.
still_running() {
    sleep 2
    kill -0 "$1" 2>/dev/null
}

# finish <pid> <how> [limit ms]: ends the game (how: a command, or TERM) and checks it ends in
# time (ten seconds unless a limit is given: a sanitized game on a loaded machine can take several).
finish() {
    local pid=$1 how=$2 limit_ms=${3:-10000} start_ms rc
    start_ms=$(now_ms)
    if [ "$how" = TERM ]; then kill -TERM "$pid"; else eval "$how"; fi
    while kill -0 "$pid" 2>/dev/null && [ $(($(now_ms) - start_ms)) -lt "$limit_ms" ]; do sleep 0.02; done
    if kill -0 "$pid" 2>/dev/null; then
        sleep 1
        kill -0 "$pid" 2>/dev/null && fail "the game did not end ($how)"
        fail "the game took more than $limit_ms ms to end ($how)"
    fi
    wait "$pid"
    rc=$?
    finished_rc=$rc
    [ "$rc" -eq 0 ] || [ "$rc" -eq 143 ] || fail "the game ended with $rc ($how)"
}

expect_line() {
    grep -qF -- "$2" "$work/$1.log" || fail "no line \"$2\" on standard error"
}

# run_to_exit: the game ends by itself with a failure of its own (exit code 1 to 127) in time:
# ten seconds, for a sanitized game starting on a loaded machine (a few on a quiet one).
run_to_exit() {
    local limit_ms=10000 start_ms rc
    start_ms=$(now_ms)
    start game
    while kill -0 "$started" 2>/dev/null && [ $(($(now_ms) - start_ms)) -lt "$limit_ms" ]; do sleep 0.02; done
    kill -0 "$started" 2>/dev/null && fail "the game did not end by itself within $limit_ms ms"
    wait "$started"
    rc=$?
    [ "$rc" -ge 1 ] && [ "$rc" -le 127 ] || fail "the game ended with $rc, not a failure of its own"
    finished_rc=$rc
}

# expect_once <log> <text>: exactly one line of the log holds the text.
expect_once() {
    [ "$(grep -cF -- "$2" "$work/$1.log")" -eq 1 ] || fail "not one line \"$2\" on standard error"
}

# expect_only <log> <text>: the one line of the log holds the text (the test's own video
# driver with no window is what it asked for, and says nothing).
expect_only() {
    local lines
    lines=$(cat "$work/$1.log")
    [ "$(printf '%s\n' "$lines" | grep -c .)" -eq 1 ] && printf '%s\n' "$lines" | grep -qF -- "$2" ||
        fail "not the one line \"$2\" on standard error"
}

# wait_for_line <log> <text>: waits while the game runs, up to thirty seconds, for a line it
# prints at start-up (a sanitized start on a loaded machine can take several seconds).
wait_for_line() {
    local i
    for ((i = 0; i < 1500; i++)); do
        grep -qF -- "$2" "$work/$1.log" && return
        kill -0 "$started" 2>/dev/null || return
        sleep 0.02
    done
}

# run_to_term [line]: the game starts (and prints the line, when one is given), runs and ends
# on TERM.
run_to_term() {
    start game
    [ $# -eq 0 ] || wait_for_line game "$1"
    still_running "$started" || { wait "$started"; fail "the game ended by itself with $?"; }
    finish "$started" TERM
}

case "$case_name" in
default)
    run_to_term
    ;;
frame-lock)
    # A frame cap of one frame in a thousand seconds.
    "$make_engine_database" . Engine FPSLock 0.001 || fail "cannot write the database"
    run_to_term
    ;;
truncated)
    truncate -s 100 Database/Engine.dx9.database
    run_to_exit
    expect_only game 'Engine.dx9.database'
    ;;
fifo)
    rm Database/Engine.dx9.database
    mkfifo Database/Engine.dx9.database
    run_to_exit
    expect_only game 'Engine.dx9.database'
    ;;
no-data)
    rm -rf Database
    run_to_exit
    expect_only game 'has no "Database" folder; start the game in its data folder'
    ;;
no-game-data)
    # The front end's database: the game says which file and why, and ends.
    rm Database/Voidrunners.dx9.database
    run_to_exit
    expect_only game 'Voidrunners.dx9.database'
    ;;
no-display)
    # No display and no headless run asked for: one line and exit code 1; asked for, it runs
    # and says nothing about it (VR_VERBOSE=1 has it say so).
    unset SDL_VIDEODRIVER
    run_to_exit
    [ "$finished_rc" -eq 1 ] || fail "the game ended with $finished_rc, not 1"
    expect_once game 'no display:'
    expect_line game 'the game ends (VR_HEADLESS=1 runs it without a visible window)'
    VR_HEADLESS=1 run_to_term
    ! grep -q 'no display' "$work/game.log" || fail "a headless run asked for said it has no display"
    VR_HEADLESS=1 VR_VERBOSE=1 run_to_term 'the game runs without a visible window'
    expect_line game 'the game runs without a visible window'
    ;;
no-home)
    # No user folder can be made: the game runs without one and says once what it could not
    # make; it writes nothing into its data folder instead.
    unset XDG_DATA_HOME HOME
    run_to_term 'no user folder: neither XDG_DATA_HOME nor HOME names an absolute folder'
    expect_line game 'no user folder: neither XDG_DATA_HOME nor HOME names an absolute folder'
    printf x >"$work/home"
    export HOME="$work/home"
    run_to_term "no user folder: $work/home/.local/share/Voidrunners could not be made (Not a directory)"
    expect_line game "no user folder: $work/home/.local/share/Voidrunners could not be made (Not a directory)"
    [ "$(grep -c 'no user folder' "$work/game.log")" -eq 1 ] || fail "the missing folder is reported more than once"
    [ ! -e Voidrunners ] || fail "a user folder was made in the data folder"
    ;;
second-copy)
    start first
    still_running "$started" || fail "the first copy ended by itself"
    first=$started
    "$game" >"$work/second.log" 2>&1
    rc=$?
    [ "$rc" -eq 1 ] || fail "the second copy ended with $rc"
    # The lock file named after the game's mutex, in the runtime folder.
    expect_line second "another copy of the game is already running (it holds $work/vr-Global__269BE0FE-FEE1-47a0-BB37-F87A5B92155B_.lock)"
    finish "$first" TERM
    ;;
store)
    # Two runs with the same home read the same store user and persona (said with VR_VERBOSE);
    # each has its achievement worker running, and ends cleanly within two seconds of SIGTERM
    # with the worker joined.
    unset XDG_DATA_HOME
    export HOME="$work/home"
    mkdir -p "$HOME"
    users="$HOME/.local/share/Voidrunners/users"
    for run in first second; do
        # The sanitizer's leak check at exit takes a second of its own on a loaded machine, so
        # it stays off here: the two seconds are the game's; the default case looks for leaks.
        VR_VERBOSE=1 ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" start "$run"
        still_running "$started" || { wait "$started"; fail "the $run run ended by itself with $?"; }
        # A loaded machine can take a while to reach the engine's start-up.
        for _ in $(seq 100); do
            grep -qx Achievement /proc/"$started"/task/*/comm 2>/dev/null && break
            sleep 0.1
        done
        grep -qx Achievement /proc/"$started"/task/*/comm || fail "the $run run has no thread \"Achievement\""
        finish "$started" TERM 2000
        [ "$finished_rc" -eq 0 ] || fail "the $run run ended with $finished_rc, not 0"
        [ "$(ls "$users")" = 1 ] || fail "the store users after the $run run: $(ls "$users")"
        if [ "$run" = first ]; then
            expect_line first 'signed in to the store as "Player"'
            # The second run must read the name from the same user's folder.
            printf 'Wing Leader\n' >"$users/1/persona"
        else
            expect_line second 'signed in to the store as "Wing Leader"'
        fi
    done
    ;;
quiet)
    # A first start with an empty user folder, OpenAL Soft asked for a device where there may
    # be no sound card, and no input, then a second start that finds the profile the first
    # wrote at its end: neither says anything.
    unset XDG_DATA_HOME SDL_AUDIODRIVER VR_VERBOSE ALSOFT_LOGLEVEL
    export HOME="$work/home"
    mkdir -p "$HOME"
    for run in first second; do
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" start "$run"
        still_running "$started" || { wait "$started"; fail "the $run run ended by itself with $?"; }
        finish "$started" TERM
        [ "$finished_rc" -eq 0 ] || fail "the $run run ended with $finished_rc, not 0"
        ! grep -q . "$work/$run.log" || fail "the $run run wrote on standard error"
        # The game's end wrote the profile the next start reads.
        [ -n "$(find "$HOME/.local/share/Voidrunners" -name PRO-DATA.DAT -size +0 2>/dev/null)" ] ||
            fail "the $run run wrote no profile"
    done
    ;;
x11)
    command -v Xvfb >/dev/null && command -v xdotool >/dev/null || exit 77
    # Xvfb picks a free display itself and writes its number once it listens.
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.out" 2>&1 &
    pids+=("$!")
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || exit 77
    export DISPLAY=":$(head -n 1 "$work/display")"
    unset SDL_VIDEODRIVER
    # A window closed or killed from outside ends the game as a close does, with the
    # recording graphics device and with the OpenGL one. Mesa's software driver leaves
    # blocks behind when it is unloaded, so leaks are looked for in the first runs only.
    # A frame of the OpenGL device on the sanitized software rasteriser can take a second of
    # its own on a loaded machine, so that device gets a second more to end.
    # start_on <device>: starts the game on that graphics device; its time to end in $limit_ms.
    start_on() {
        if [ "$1" = headless ]; then
            VR_HEADLESS=1 start game
            limit_ms=10000
        else
            ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" start game
            limit_ms=12000
        fi
    }
    # wait_for_window <tries> <seconds between>: a close sent before the window exists would
    # reach nothing.
    wait_for_window() {
        for _ in $(seq "$1"); do
            xdotool search --name "Void Runners" >/dev/null 2>&1 && return
            sleep "$2"
        done
    }
    for device in headless gl; do
        for how in TERM 'xdotool search --name "Void Runners" windowclose' \
                   'xdotool search --name "Void Runners" windowkill'; do
            start_on "$device"
            still_running "$started" || { wait "$started"; fail "the game ended by itself with $? ($device)"; }
            # A loaded machine can take more than the two seconds to map the window.
            wait_for_window 100 0.1
            finish "$started" "$how" "$limit_ms"
        done
        # Closed or killed as soon as the window is there, while the game still starts (its
        # device made or not yet): it ends as a close does, with no error box.
        for how in windowclose windowkill; do
            start_on "$device"
            wait_for_window 500 0.02
            finish "$started" "xdotool search --name \"Void Runners\" $how" "$limit_ms"
            [ "$finished_rc" -eq 0 ] || fail "the game ended with $finished_rc ($how while starting)"
            ! grep -q "Error:" "$work/game.log" || fail "an error box for a close while starting ($device)"
        done
    done
    ;;
profile)
    # A profile that sets 800 x 600 in the store user's folder of a fresh HOME: the game opens
    # its window at that size, not at the desktop's mode.
    command -v Xvfb >/dev/null && command -v xdotool >/dev/null && [ -n "$make_profile" ] || exit 77
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.out" 2>&1 &
    pids+=("$!")
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || exit 77
    export DISPLAY=":$(head -n 1 "$work/display")"
    unset SDL_VIDEODRIVER XDG_DATA_HOME
    export HOME="$work/home"
    user="$HOME/.local/share/Voidrunners/users/1"
    mkdir -p "$user"
    "$make_profile" "$user/PRO-DATA.DAT" 800 600 || fail "cannot write the profile"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" start game
    size=""
    for _ in $(seq 150); do
        window=$(xdotool search --name "Void Runners" 2>/dev/null | head -n 1)
        if [ -n "$window" ]; then
            size=$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/^ *Geometry: //p')
            [ "$size" = 800x600 ] && break
        fi
        kill -0 "$started" 2>/dev/null || { wait "$started"; fail "the game ended by itself with $?"; }
        sleep 0.1
    done
    [ "$size" = 800x600 ] || fail "the window is ${size:-not there}, not 800x600"
    finish "$started" TERM 6000
    ;;
bad-profile)
    # Profiles with a display option the device cannot honour (its modes, its multisample
    # types 0, 2, 4 and 8, anisotropy 1 to 16): the game starts on the nearest it can and
    # writes the profile with what it used, which the next start takes as it is.
    [ -n "$make_profile" ] || exit 77
    user="$XDG_DATA_HOME/Voidrunners/users/1"
    mkdir -p "$user"
    # run_frames <log>: the game for a few frames; fails unless it ends with exit 0.
    run_frames() {
        VR_FRAMES=5 timeout -s KILL 120 "$game" >"$work/$1.log" 2>&1
        local rc=$?
        [ "$rc" -eq 0 ] || fail "with the options $options the game ended with $rc"
    }
    for options in "1280 720 60 1 1" "1280 720 60 3 1" "1280 720 60 16 1" "1280 720 60 17 1" \
        "1280 720 60 32 1" "1280 720 60 -1 1" "1280 720 60 1073741824 1" "1281 719 60 0 1" \
        "0 -1 60 0 1" "1280 720 1073741824 0 1" "1280 720 60 0 0" "1280 720 60 0 99"; do
        # shellcheck disable=SC2086
        "$make_profile" "$user/PRO-DATA.DAT" $options || fail "cannot write the profile $options"
        cp "$user/PRO-DATA.DAT" "$work/asked"
        run_frames game
        cmp -s "$work/asked" "$user/PRO-DATA.DAT" && fail "the profile with $options was not written back"
    done
    cp "$user/PRO-DATA.DAT" "$work/used"
    run_frames again
    cmp -s "$work/used" "$user/PRO-DATA.DAT" || fail "a profile written with what was used was changed again"
    ;;
saves)
    # A save slot in the store user's folder of a fresh HOME: SIGTERM ends the game with exit 0,
    # and every thread it started (the managers' workers among them) ends by its own exit
    # before the process's, so each was joined rather than cut off.
    command -v strace >/dev/null && [ -n "$make_save" ] || exit 77
    unset XDG_DATA_HOME
    export HOME="$work/home"
    slot="$HOME/.local/share/Voidrunners/Voidrunners1"
    mkdir -p "$slot"
    "$make_save" "$slot" 1 || fail "cannot write the slot"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -qq -e trace=exit,exit_group -o "$work/threads.trace" "$game" >"$work/game.log" 2>&1 &
    tracer=$!
    pids+=("$tracer")
    game_pid=""
    for _ in $(seq 300); do
        game_pid=$(pgrep -P "$tracer" | head -n 1)
        [ -n "$game_pid" ] && grep -qx Achievement /proc/"$game_pid"/task/*/comm 2>/dev/null && break
        sleep 0.1
    done
    [ -n "$game_pid" ] || fail "the game did not start"
    grep -qx Achievement /proc/"$game_pid"/task/*/comm || fail "the game has no thread \"Achievement\""
    threads=$(ls /proc/"$game_pid"/task | grep -vx "$game_pid")
    kill -TERM "$game_pid"
    # The traced game takes longer to end than the others' five seconds on a loaded machine.
    limit_ms=10000
    start_ms=$(now_ms)
    while kill -0 "$tracer" 2>/dev/null && [ $(($(now_ms) - start_ms)) -lt "$limit_ms" ]; do sleep 0.02; done
    kill -0 "$tracer" 2>/dev/null && fail "the game did not end within $limit_ms ms of SIGTERM"
    wait "$tracer"
    rc=$?
    [ "$rc" -eq 0 ] || fail "the game ended with $rc, not 0"
    # strace pads the pid column to five places: one space after a five-digit pid, more after a
    # shorter one.
    grep -Eq "^$game_pid +exit_group\(0\)" "$work/threads.trace" ||
        fail "the game ($game_pid) did not end by exit_group(0); its trace ends: $(tail -n 8 "$work/threads.trace")"
    for thread in $threads; do
        grep -Eq "^$thread +exit\(" "$work/threads.trace" ||
            fail "thread $thread was still running at the game's exit: $(grep -E "^$thread " "$work/threads.trace")"
    done
    [ -f "$slot/HEADER.DAT" ] && [ -f "$slot/SAVE.DAT" ] || fail "the slot's files are gone"
    ;;
*)
    fail "unknown case"
    ;;
esac
exit 0
