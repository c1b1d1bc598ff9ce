#!/usr/bin/env bash
# Installs what the build needs from Debian's packages and fetches the Lua 5.1.5 source
# into the user's cache. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(cmake ninja-build g++ ccache pkg-config zlib1g-dev swig libsdl2-dev libbullet-dev
          libgtest-dev libgmock-dev libbenchmark-dev libopenal-dev libvorbis-dev libtheora-dev libogg-dev dpkg-dev clang clang-format
          libclang-rt-14-dev python3 xvfb xdotool libgl1-mesa-dri libglx-mesa0 libfreetype-dev
          fonts-dejavu-core time lld)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# The Lua source comes from Debian's source package, so a deb-src entry must exist.
src_list=/etc/apt/sources.list.d/voidrunners-src.sources
added_src=0
if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/ ; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
            | "${sudo_cmd[@]}" tee "$src_list" >/dev/null
    else
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
            | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/voidrunners-src.list >/dev/null
    fi
    added_src=1
fi

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ $added_src -eq 1 ]; then
    "${sudo_cmd[@]}" apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
fi

# fetch-lua.sh prints the tarball's path for the build; here it would be a bare path.
"$(dirname "$0")/fetch-lua.sh" >/dev/null
