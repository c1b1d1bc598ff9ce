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
ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 300
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVR_BUILD_TESTS=OFF
cmake --build build -j "$jobs" --target voidrunners default_data
