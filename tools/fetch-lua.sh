#!/usr/bin/env bash
# Puts the pristine Lua 5.1.5 release tarball (from Debian's lua5.1 source package) into
# the cache folder, once. Prints the tarball's path.
set -euo pipefail
cache="${VOIDRUNNERS_CACHE:-$HOME/.cache/voidrunners}/lua5.1"
tarball="$cache/lua5.1_5.1.5.orig.tar.gz"
expected_md5=2e115fe26e435e33b0d5c022e4490567
if [ ! -f "$tarball" ]; then
    mkdir -p "$cache"
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    (cd "$tmp" && apt-get source --download-only -q lua5.1 >&2)
    cp "$tmp"/lua5.1_5.1.5.orig.tar.gz "$tarball.part"
    mv "$tarball.part" "$tarball"
fi
actual=$(md5sum "$tarball" | cut -d' ' -f1)
if [ "$actual" != "$expected_md5" ]; then
    echo "fetch-lua: $tarball has md5 $actual, expected $expected_md5" >&2
    rm -f "$tarball"
    exit 1
fi
echo "$tarball"
