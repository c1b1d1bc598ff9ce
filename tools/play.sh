#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it in its default data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVR_BUILD_TESTS=OFF
cmake --build build -j "$(nproc)" --target voidrunners default_data
data=build/data
mkdir -p "$data"
cd "$data"
exec ../game/voidrunners
