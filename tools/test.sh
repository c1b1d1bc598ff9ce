#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, runs the threaded areas' tests under
# ThreadSanitizer, then checks that the optimised game (the one tools/play.sh runs) still
# builds. Warnings are errors here.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/checks/include-direction.sh
bash tools/checks/format.sh
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVR_SANITIZE=ON -DVR_WERROR=ON
cmake --build build-test -j "$jobs"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 300
# The OpenGL device on a display of its own.
bash tools/gl-tests.sh build-test
bash tools/fuzz.sh build-test
# Each test executable whole, twice in one shuffled order (the log names the seed), so no
# test leans on another's leftovers or on its own from the run before.
mapfile -t test_programs < <(find build-test/tests -name '*_tests' -type f -perm -u+x | sort)
printf '%s\n' "${test_programs[@]}" |
    xargs -P "$jobs" -I{} sh -c 'cd "$(dirname "$1")" &&
        "./$(basename "$1")" --gtest_shuffle --gtest_repeat=2 >"$1.shuffle.log" 2>&1 ||
        { cat "$1.shuffle.log"; echo "$1 failed with --gtest_shuffle --gtest_repeat=2" >&2; exit 255; }' \
        sh "$PWD/{}"
# The threaded areas under ThreadSanitizer: the engine's frame with the render thread, the
# physics step on its worker, database streaming and the renderer. Only their test
# executables are built; each runs the tests of its area.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVR_TSAN=ON -DVR_WERROR=ON
# Each entry: the program under tests/, then its filter; the frame hand-off and stress tests
# run wherever they are.
tsan_tests=(
    "engine/app/engine_app_tests EngineLifecycleTest.*:EngineTest.*"
    "engine/database/engine_database_tests AssetDatabase*:AssetSector*"
    "physics/physics_tests PhysicsWorldManagerTest.*:ContactsTest.*"
    "render/render_tests Renderer*"
    "characters/characters_tests FrameStress*"
)
tsan_targets=()
for entry in "${tsan_tests[@]}"; do
    program=${entry%% *}
    tsan_targets+=("${program##*/}")
done
cmake --build build-tsan -j "$jobs" --target "${tsan_targets[@]}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
for entry in "${tsan_tests[@]}"; do
    program=${entry%% *}
    (cd "build-tsan/tests/$(dirname "$program")" &&
        "./$(basename "$program")" --gtest_filter="${entry#* }:*RenderHandOff*:*FrameStress*" --gtest_brief=1)
done
bash tools/tsan-game.sh build-tsan "$jobs"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVR_BUILD_TESTS=OFF -DVR_WERROR=ON
cmake --build build -j "$jobs" --target voidrunners default_data
