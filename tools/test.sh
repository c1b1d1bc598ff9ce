#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, runs the threaded areas' tests under
# ThreadSanitizer, then checks that the optimised game (the one tools/play.sh runs) still
# builds. Warnings are errors here. Each stage says how long it took, and the end lists them.
#
# Each tree compiles a folder's sources in batches (-DVR_UNITY=ON), the debug ones with line
# tables only (-g1). The sanitized tree is clang's, which compiles it in about half g++'s time;
# the ThreadSanitizer tree and the optimised game (as tools/play.sh builds it) are g++'s, so
# both compilers hold the warnings to account. (clang's ThreadSanitizer runtime brings a new and
# delete of its own that clash with the game's.)
# Every header of ours is compiled on its own in build-ci too, so a header that leans on what a
# batch included before it still fails. The fuzz targets are built in build-ci, on its own
# libraries; the benchmarks only in the optimised tree. The normal (one file at a time) build is
# the developers' build-test.

set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
batch_flags=(-G Ninja -DVR_WERROR=ON -DVR_UNITY=ON)
ci_flags=("${batch_flags[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)

# stage NAME COMMAND...: runs one stage, then says how long it took.
stage_times=()
stage_name=""
later_pid=""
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
    # A build still running beside the stages ends with them.
    [ -z "$later_pid" ] || kill -- "-$later_pid" 2>/dev/null || true
    [ -z "${later_dir:-}" ] || rm -rf "$later_dir"
    echo "=== stage times"
    printf '%s\n' "${stage_times[@]}"
    printf '%5d s  total\n' "$SECONDS"
}
trap report_times EXIT

# The builds no test run waits for (ThreadSanitizer, then the header check and the optimised
# game) run beside the test stages, at the lowest priority: they take the processor
# time the tests leave idle and slow no test down. Each one's output is shown when the stage
# that needs it begins; await_build NAME waits for it there.
later_dir=$(mktemp -d)
start_later_builds() {
    # A process group of its own, so that a failing stage ends the builds too.
    set -m
    (
        renice -n 19 "$BASHPID" >/dev/null
        build_to tsan tsan_build
        # Side by side, so that the optimised tree's configure and either build's last steps
        # leave no processor idle.
        build_to headers cmake --build build-ci -j "$jobs" --target header_check &
        build_to release release_build &
        wait
    ) &
    later_pid=$!
    set +m
}
# build_to NAME COMMAND...: runs the command, its output in NAME.log and its status and time in
# NAME.done.
build_to() {
    local name=$1 start=$SECONDS rc=0
    shift
    # Started apart and waited for, so that set -e still ends it at its first failing step.
    "$@" >"$later_dir/$name.log" 2>&1 &
    wait $! || rc=$?
    echo "$rc $((SECONDS - start))" >"$later_dir/$name.done"
    return "$rc"
}
await_build() {
    local name=$1 file=$later_dir/$2 start=$SECONDS rc took
    stage_name=$name
    echo "=== $name"
    while [ ! -e "$file.done" ]; do
        kill -0 "$later_pid" 2>/dev/null || { echo "=== $name: the builds beside the tests ended early" >&2; exit 1; }
        sleep 1
    done
    cat "$file.log"
    read -r rc took <"$file.done"
    [ "$rc" -eq 0 ] || exit 1
    stage_times+=("$(printf '%5d s  %s, beside the tests (%d s waited for it)' "$took" "$name" $((SECONDS - start)))")
    echo "=== $name: $took s beside the tests, $((SECONDS - start)) s waited for it"
    stage_name=""
}

asan_build() {
    cmake -S . -B build-ci "${ci_flags[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVR_SANITIZE=ON \
        -DVR_HEADER_CHECK=ON -DVR_BUILD_BENCH=OFF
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

# The threaded areas under ThreadSanitizer: the named heaps' thread caches, the engine's frame
# with the render thread, the physics step on its worker, database streaming and the renderer.
# Each entry: the program under tests/, then its filter; the frame hand-off and stress tests
# run wherever they are.
tsan_tests=(
    "core/core_tests NamedHeap*:SmallBlockPool*"
    "engine/app/engine_app_tests EngineLifecycleTest.*:EngineTest.*"
    "engine/database/engine_database_tests AssetDatabase*:AssetSector*"
    "physics/physics_tests PhysicsWorldManagerTest.*:ContactsTest.*"
    "render/render_tests Renderer*"
    "characters/characters_tests FrameStress*"
)
tsan_everywhere="*RenderHandOff*:*FrameStress*"
# Only their test executables, each from the sources of the suites it runs, and the game
# (tools/tsan-game.sh) are built.
tsan_build() {
    local targets=(voidrunners default_data) suites=$tsan_everywhere entry program
    for entry in "${tsan_tests[@]}"; do
        program=${entry%% *}
        targets+=("${program##*/}")
        suites+=":${entry#* }"
    done
    cmake -S . -B build-tsan "${ci_flags[@]}" -DVR_TSAN=ON -DVR_TEST_SUITES="$suites"
    cmake --build build-tsan -j "$jobs" --target "${targets[@]}"
}
tsan_run() {
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
    local entry program
    for entry in "${tsan_tests[@]}"; do
        program=${entry%% *}
        (cd "build-tsan/tests/$(dirname "$program")" &&
            "./$(basename "$program")" --gtest_filter="${entry#* }:$tsan_everywhere" --gtest_brief=1)
    done
}

# The optimised game as tools/play.sh builds it, in batches too, and the benchmarks, which are
# built only here (where they are run) to keep them compiling.
release_build() {
    cmake -S . -B build "${batch_flags[@]}" -DCMAKE_BUILD_TYPE=Release -DVR_BUILD_TESTS=OFF -DVR_BUILD_BENCH=ON
    cmake --build build -j "$jobs" --target voidrunners default_data benchmarks
}

stage "set-up" bash tools/setup.sh
stage "checks" sh -c 'bash tools/checks/include-direction.sh && bash tools/checks/format.sh && bash tools/checks/class-files.sh'
stage "build (AddressSanitizer, UndefinedBehaviorSanitizer)" asan_build
start_later_builds
stage "tests" asan_tests
# The OpenGL device on a display of its own.
stage "OpenGL and picture tests" bash tools/gl-tests.sh build-ci
stage "fuzzers" bash tools/fuzz.sh build-ci
await_build "build (ThreadSanitizer)" tsan
stage "tests (ThreadSanitizer)" tsan_run
# The game: headless, then on the OpenGL device under a private Xvfb with sound.
stage "the game (ThreadSanitizer)" bash tools/tsan-game.sh build-tsan "$jobs"
await_build "header check" headers
await_build "build (optimised game)" release
