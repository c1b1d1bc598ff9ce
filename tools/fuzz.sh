#!/usr/bin/env bash
# Runs each fuzz target over the game's data and user files for a fixed short budget
# (FUZZ_SECONDS, 6 by default) over a copy of its seed corpus, after its kept regression
# inputs (tests/fuzz/<target>-regressions, when there are any) once each. The targets are built
# in a sanitized tree that clang builds (<build>/tests/fuzz, as in CI's build-ci); any other
# tree has none, and nothing runs. Fails on any crash, leak, timeout or running out of memory,
# keeping the input in <build>/tests/fuzz/<target>-work.
#
# Usage: tools/fuzz.sh [build folder, build-test by default]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
export FUZZ_SECONDS=${FUZZ_SECONDS:-6}
# Each entry: the target, then the longest input it is given.
targets=(vorbis:8192 movie:16384 sound:4096 inputscript:4096 options:2048 inventory:2048 save:16640 localize:4096
    font:8192 packfile:16384 vscript:4096 smachine:4096 anim:16384 animtree:8192
    graphics:16384 scene:16384 assets:8192)
if ! grep -q '^VR_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" || ! grep -q '^CMAKE_CXX_COMPILER:.*clang++' "$build/CMakeCache.txt"; then
    echo "fuzz: $build is not a sanitized tree built by clang; it has no fuzz targets" >&2
    exit 0
fi

# run_target <build> <target:max length>
run_target() {
    local name=${2%%:*} max_len=${2#*:}
    local fuzzer=$1/tests/fuzz/${name}_fuzzer work=$1/tests/fuzz/$name-work
    [ -x "$fuzzer" ] || { echo "fuzz: $fuzzer is not built" >&2; return 1; }
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/tmp"
    cp tests/fuzz/"$name"-corpus/* "$work/corpus/"
    local options=(-rss_limit_mb=1024 -timeout=5 -max_len="$max_len" -artifact_prefix="$work/")
    if compgen -G "tests/fuzz/$name-regressions/*" >/dev/null; then
        TMPDIR=$work/tmp "$fuzzer" "${options[@]}" tests/fuzz/"$name"-regressions/* >"$work/regressions.log" 2>&1 ||
            { tail -n 40 "$work/regressions.log"; echo "fuzz: $name fails on a kept regression input" >&2; return 1; }
    fi
    TMPDIR=$work/tmp "$fuzzer" "${options[@]}" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 "$work/corpus" \
        >"$work/fuzz.log" 2>&1 ||
        { tail -n 40 "$work/fuzz.log"; echo "fuzz: $name failed; inputs kept in $work" >&2; return 1; }
    echo "fuzz: $name: $(grep -a 'stat::number_of_executed_units' "$work/fuzz.log" | awk '{print $2}') runs," \
        "$(grep -ao 'cov: [0-9]*' "$work/fuzz.log" | tail -n 1)"
}
export -f run_target
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_target "$1" "$2"' sh "$build" {}
