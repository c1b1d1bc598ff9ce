#!/usr/bin/env bash
# Fails when a source file includes a header of a library above its own. The order is the
# libraries' link order, lowest first, then the game executable (game/app), which links them
# all; tests, benchmarks and tools may include anything.
set -euo pipefail
cd "$(dirname "$0")/../.."
order=(platform core engine/services engine/events engine/entity engine/database engine/scene engine/app
       script input physics render anim characters/cameras characters gameplay audio ui game bindings game/app)
# The library of a path: the longest entry of the order that is a folder prefix of it.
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
    while IFS= read -r header; do
        other=$(rank "$header")
        if [ "$other" -gt "$own" ]; then
            echo "$file includes $header, a header of a higher library" >&2
            status=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files '*.h' '*.hpp' '*.cpp' '*.c' '*.i')
exit $status
