#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it in its default data folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
if [ ! -x build/game/voidrunners ]; then
    # A first build with an empty compiler cache took 22 minutes on 2 cores: about 42 minutes
    # of one core's compiling, shared among the cores, and a minute of links that run alone.
    cores=$(nproc)
    minutes=$(( (42 + cores - 1) / cores + 1 ))
    echo "play.sh: the first build of the game takes about $minutes minutes on this machine's $cores cores" \
         "(about 22 on 2 cores, 7 on 8); later runs rebuild only what changed." \
         "Each line below is one step of it." >&2
fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DVR_BUILD_TESTS=OFF
# Ninja's [done/total] count shows the progress; off a terminal it prints every step.
cmake --build build -j "$(nproc)" --target voidrunners default_data
data=build/data
mkdir -p "$data"
cd "$data"
exec ../game/voidrunners
