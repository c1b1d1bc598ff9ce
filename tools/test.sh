#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, runs the threaded areas' tests under
# ThreadSanitizer, then checks that the optimised game (the one tools/play.sh runs) still
# builds. Warnings are errors here. Each stage says how long it took, and the end lists them.
#
# Each tree compiles a folder's sources in batches (-DVR_UNITY=ON), the debug ones with line
# tables only (-g1); every header of ours is compiled on its own in build-ci too, so a header
# that leans on what a batch included before it still fails. The normal (one file at a time)
# build is the developers' build-test.

set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
batch_flags=(-G Ninja -DVR_WERROR=ON -DVR_UNITY=ON)
ci_flags=("${batch_flags[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)

# stage NAME COMMAND...: runs one stage, then says how long it took.
stage_times=()
stage_name=""
stage() {
    stage_name=$1
    shift
    local start=$SECONDS
    echo "=== $stage_name"
    "$@"
    stage_times+=("$(printf '%5d s  %s' $((SECONDS - start)) "$stage_name")")
    echo "=== $stage_name: $((SECONDS - start)) s"
    stage_name=""
}
report_times() {
    [ -z "$stage_name" ] || echo "=== $stage_name failed" >&2
    echo "=== stage times"
    printf '%s\n' "${stage_times[@]}"
    printf '%5d s  total\n' "$SECONDS"
}
trap report_times EXIT

asan_build() {
    cmake -S . -B build-ci "${ci_flags[@]}" -DVR_SANITIZE=ON -DVR_HEADER_CHECK=ON
    cmake --build build-ci -j "$jobs"
}
# Every test: each test executable is one CTest entry that runs its cases twice in one
# shuffled order (the log names the seed and every failing case with its output).
asan_tests() {
    export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
    ctest --test-dir build-ci --output-on-failure -j "$jobs" --timeout 1500
    grep -h '^\[  PASSED  \] [0-9]* test' build-ci/Testing/Temporary/LastTest.log |
        awk '{ cases += $4 } END { printf "GoogleTest cases: %d, each run twice\n", cases / 2 }'
}

# The threaded areas under ThreadSanitizer: the engine's frame with the render thread, the
# physics step on its worker, database streaming and the renderer. Each entry: the program
# under tests/, then its filter; the frame hand-off and stress tests run wherever they are.
tsan_tests=(
    "engine/app/engine_app_tests EngineLifecycleTest.*:EngineTest.*"
    "engine/database/engine_database_tests AssetDatabase*:AssetSector*"
    "physics/physics_tests PhysicsWorldManagerTest.*:ContactsTest.*"
    "render/render_tests Renderer*"
    "characters/characters_tests FrameStress*"
)
# Only their test executables are built.
tsan_build() {
    local targets=() entry program
    for entry in "${tsan_tests[@]}"; do
        program=${entry%% *}
        targets+=("${program##*/}")
    done
    cmake -S . -B build-tsan "${ci_flags[@]}" -DVR_TSAN=ON
    cmake --build build-tsan -j "$jobs" --target "${targets[@]}"
}
tsan_run() {
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
    local entry program
    for entry in "${tsan_tests[@]}"; do
        program=${entry%% *}
        (cd "build-tsan/tests/$(dirname "$program")" &&
            "./$(basename "$program")" --gtest_filter="${entry#* }:*RenderHandOff*:*FrameStress*" --gtest_brief=1)
    done
}

# The optimised game as tools/play.sh builds it, in batches too.
release_build() {
    cmake -S . -B build "${batch_flags[@]}" -DCMAKE_BUILD_TYPE=Release -DVR_BUILD_TESTS=OFF
    cmake --build build -j "$jobs" --target voidrunners default_data
}

stage "set-up" bash tools/setup.sh
stage "checks" sh -c 'bash tools/checks/include-direction.sh && bash tools/checks/format.sh'
stage "build (AddressSanitizer, UndefinedBehaviorSanitizer)" asan_build
stage "tests" asan_tests
# The OpenGL device on a display of its own.
stage "OpenGL and picture tests" bash tools/gl-tests.sh build-ci
stage "fuzzers" bash tools/fuzz.sh build-ci
stage "build (ThreadSanitizer)" tsan_build
stage "tests (ThreadSanitizer)" tsan_run
stage "the game (ThreadSanitizer)" bash tools/tsan-game.sh build-tsan "$jobs"
stage "build (optimised game)" release_build
