#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it in its default data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
if [ ! -x build/game/voidrunners ]; then
    echo "play.sh: the first build of the game takes a while (some minutes on a few cores);" \
         "later runs rebuild only what changed. Each line below is one step of it." >&2
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVR_BUILD_TESTS=OFF
# Ninja's [done/total] count shows the progress; off a terminal it prints every step.
cmake --build build -j "$(nproc)" --target voidrunners default_data
data=build/data
mkdir -p "$data"
cd "$data"
exec ../game/voidrunners
