#!/usr/bin/env bash
# Fails when a source file includes a header of a library above its own, or a platform room
# includes a room it does not depend on. The order is the libraries' link order, lowest first,
# then the game executable (game/app), which links them all; tests, benchmarks and tools may
# include anything.
set -euo pipefail
cd "$(dirname "$0")/../.."
order=(platform core engine/services engine/events engine/entity engine/database engine/scene engine/app
       script input physics render anim characters/cameras characters gameplay audio ui game bindings game/app)
# The platform rooms (below everything else) and the rooms each may include besides itself.
declare -A rooms=(
    [platform/math]=""
    [platform/os]=""
    [platform/window]=""
    [platform/input]="platform/window platform/os"
    [platform/gpu]="platform/window platform/os"
    [platform/gpu/headless]="platform/gpu platform/window platform/os"
    [platform/gpu/gl]="platform/gpu/headless platform/gpu platform/window platform/os"
    [platform/anim]="platform/math platform/os"
    [platform/physics]="platform/anim platform/math platform/os"
    [platform/audio]="platform/os"
    [platform/movie]="platform/audio platform/os"
    [platform/store]="platform/os"
)
# The longest entry of a list that is a folder prefix of a path, or nothing, into $longest
# (no subshell: the check calls it for every include).
longest() {
    local path=$1 entry
    shift
    longest=""
    for entry in "$@"; do
        case "$path" in "$entry"/*)
            [ "${#entry}" -gt "${#longest}" ] && longest=$entry ;;
        esac
    done
    return 0
}
# The library of a path: its index in the order, -1 outside it, into $rank.
rank() {
    local path=$1 i length=0
    rank=-1
    for i in "${!order[@]}"; do
        case "$path" in "${order[$i]}"/*)
            if [ "${#order[$i]}" -gt "$length" ]; then
                rank=$i
                length=${#order[$i]}
            fi ;;
        esac
    done
}
status=0
# Each line: a file, a tab, a header it includes in quotes; one sed over every file.
while IFS=$'\t' read -r file header; do
    rank "$file"
    own=$rank
    [ "$own" -ge 0 ] || continue
    rank "$header"
    other=$rank
    if [ "$other" -gt "$own" ]; then
        echo "$file includes $header, a header of a higher library" >&2
        status=1
    elif [[ "$header" == platform/* ]]; then
        longest "$file" "${!rooms[@]}"
        room=$longest
        [ -n "$room" ] || continue
        longest "$header" "${!rooms[@]}"
        target=$longest
        if [ -n "$target" ] && [ "$target" != "$room" ] && [[ " ${rooms[$room]} " != *" $target "* ]]; then
            echo "$file includes $header, a header of $target, which $room does not depend on" >&2
            status=1
        fi
    fi
done < <(git ls-files -z '*.h' '*.hpp' '*.cpp' '*.c' '*.i' |
             xargs -0 sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/;T;F;p' |
             sed 'N;s/\n/\t/')
exit $status
