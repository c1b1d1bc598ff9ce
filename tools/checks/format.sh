#!/usr/bin/env bash
# Fails when a C++ file of ours differs from what clang-format makes of it (.clang-format);
# clang-format names each file and line. Mend with: git ls-files '*.h' '*.cpp' | xargs clang-format -i
set -euo pipefail
cd "$(dirname "$0")/../.."
git ls-files '*.h' '*.hpp' '*.cpp' '*.c' | xargs -P "$(nproc)" -n 40 clang-format --dry-run --Werror
