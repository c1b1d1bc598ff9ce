#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, then checks that the optimised game (the
# one tools/play.sh runs) still builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/checks/include-direction.sh
bash tools/checks/format.sh
jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVR_SANITIZE=ON
cmake --build build-test -j "$jobs"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp:print_suppressions=0
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 300
# The OpenGL device on a display of its own.
bash tools/gl-tests.sh build-test
# Each test executable whole, three times in shuffled orders, so no test leans on another's
# leftovers.
mapfile -t test_programs < <(find build-test/tests -name '*_tests' -type f -perm -u+x | sort)
for seed in 1 2 3; do
    printf '%s\n' "${test_programs[@]}" |
        xargs -P "$jobs" -I{} sh -c 'cd "$(dirname "$1")" &&
            "./$(basename "$1")" --gtest_shuffle --gtest_random_seed="$2" >"$1.shuffle.log" 2>&1 ||
            { cat "$1.shuffle.log"; echo "$1 failed with --gtest_shuffle --gtest_random_seed=$2" >&2; exit 255; }' \
            sh "$PWD/{}" "$seed"
done
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVR_BUILD_TESTS=OFF
cmake --build build -j "$jobs" --target voidrunners default_data
