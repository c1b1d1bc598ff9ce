#!/usr/bin/env bash
# Start-up to the first frame shown, ten runs on each device: OpenGL on Mesa's software
# rasteriser under a private Xvfb, and the recording device. Each run is a fresh process in a
# fresh copy of the default data with an empty user folder, started the way the game's entry
# starts it (bench/StartupBench); the clock is read just before the exec. Beside each run's
# wall time, its processor time (user and system, every thread, from the exec to the
# process's end: GNU time), which a loaded machine inflates less.
#
# Usage: startup.sh <build folder> [runs]
set -euo pipefail
bench=$(realpath "$1/bench/StartupBench")
data=$(realpath "$1/data")
runs=${2:-10}
work=$(mktemp -d)
# shellcheck source=tools/xvfb.sh
source "$(dirname "$0")/../tools/xvfb.sh"
export SDL_AUDIODRIVER=dummy XDG_RUNTIME_DIR="$work"

# One run with the given environment settings: prints the seconds from exec to the end of the
# first frame and the run's processor seconds, or nothing when the game did not get there.
run_once() {
    rm -rf "$work/data" "$work/user" "$work/cpu"
    cp -r "$data" "$work/data"
    local wall
    wall=$(
        cd "$work/data"
        VR_EXEC_NS=$(date +%s%N) exec env "$@" XDG_DATA_HOME="$work/user" /usr/bin/time -f '%U %S' -o "$work/cpu" \
            "$bench" --benchmark_format=json 2>"$work/stderr" |
            sed -n 's/^ *"exec_to_first_frame_s": \([0-9.e+-]*\),*$/\1/p'
    )
    [ -n "$wall" ] && [ -s "$work/cpu" ] || return 0
    echo "$wall $(awk '{ print $1 + $2 }' "$work/cpu")"
}

# Min / median / max of the numbers on standard input.
summary() {
    sort -g | awk '{ v[NR] = $1 }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "min %.3f s, median %.3f s, max %.3f s over %d runs\n", v[1], m, v[NR], NR }'
}

device() {
    local name=$1
    shift
    local times=() cpus=()
    for _ in $(seq "$runs"); do
        local t
        t=$(run_once "$@")
        if [ -z "$t" ]; then
            echo "startup.sh: $name: the game did not reach its first frame" >&2
            cat "$work/stderr" >&2
            exit 1
        fi
        times+=("$(printf '%.3f' "${t% *}")")
        cpus+=("$(printf '%.2f' "${t#* }")")
        echo "$name: ${times[-1]} s, processor ${cpus[-1]} s"
    done
    printf '%s\n' "${times[@]}" | summary | sed "s/^/== $name: /"
    printf '%s\n' "${cpus[@]}" | summary | sed "s/^/== $name, processor time: /"
}

device "OpenGL, software rasteriser" SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
device "recording device" VR_HEADLESS=1 SDL_VIDEODRIVER=dummy
