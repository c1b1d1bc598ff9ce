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
    [platform/input]="platform/os"
    [platform/gpu]="platform/input platform/os"
    [platform/gpu/headless]="platform/gpu platform/input platform/os"
    [platform/gpu/gl]="platform/gpu/headless platform/gpu platform/input platform/os"
    [platform/anim]="platform/math platform/os"
    [platform/physics]="platform/anim platform/math platform/os"
    [platform/audio]="platform/os"
    [platform/movie]="platform/audio platform/os"
    [platform/store]="platform/os"
)
# The longest entry of a list that is a folder prefix of a path, or nothing.
longest() {
    local path=$1 entry best=""
    shift
    for entry in "$@"; do
        case "$path" in "$entry"/*)
            [ "${#entry}" -gt "${#best}" ] && best=$entry ;;
        esac
    done
    echo "$best"
}
# The library of a path: its index in the order, -1 outside it.
rank() {
    local path=$1 i best=-1 length=0
    for i in "${!order[@]}"; do
        case "$path" in "${order[$i]}"/*)
            if [ "${#order[$i]}" -gt "$length" ]; then
                best=$i
                length=${#order[$i]}
            fi ;;
        esac
    done
    echo "$best"
}
status=0
while IFS= read -r file; do
    own=$(rank "$file")
    [ "$own" -ge 0 ] || continue
    room=$(longest "$file" "${!rooms[@]}")
    while IFS= read -r header; do
        other=$(rank "$header")
        if [ "$other" -gt "$own" ]; then
            echo "$file includes $header, a header of a higher library" >&2
            status=1
        elif [ -n "$room" ] && [[ "$header" == platform/* ]]; then
            target=$(longest "$header" "${!rooms[@]}")
            if [ -n "$target" ] && [ "$target" != "$room" ] && [[ " ${rooms[$room]} " != *" $target "* ]]; then
                echo "$file includes $header, a header of $target, which $room does not depend on" >&2
                status=1
            fi
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.h' '*.hpp' '*.cpp' '*.c' '*.i')
exit $status
