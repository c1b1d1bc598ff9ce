#!/usr/bin/env bash
# Fails when a class of the named folders has members defined in more than two source files.
# A definition is a line that starts at the first column and names Class::member.
set -euo pipefail
cd "$(dirname "$0")/../.."
status=0
folders=("$@")
[ ${#folders[@]} -gt 0 ] || folders=(game audio)
for folder in "${folders[@]}"; do
    classes=$(grep -rhoE '^(class|struct) +[A-Z][A-Za-z0-9_]*' --include='*.h' "$folder" | awk '{print $2}' | sort -u)
    for class in $classes; do
        files=$(grep -rlE "^[^[:space:]#/].*\\b${class}::~?[A-Za-z_]" --include='*.cpp' "$folder" || true)
        count=$(printf '%s' "$files" | grep -c . || true)
        if [ "$count" -gt 2 ]; then
            echo "$class is defined over $count source files:" $files
            status=1
        fi
    done
done
exit $status
