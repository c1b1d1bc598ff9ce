#!/usr/bin/env bash
# Draws the text items' picture on the display in DISPLAY (GlTextPictureTest, which checks the
# ink of every piece itself) and compares it with the reference (picture.py, with a tolerance
# that one glyph more or less exceeds). The picture is kept beside the test executable as
# text-items.ppm for a look when it does not match.
#
# Usage: text-picture.sh <ui_tests executable> [--update]
#   --update: the picture becomes the reference (after the black and uniform checks).
set -euo pipefail
tests=$(realpath "$1")
update=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
reference=$here/text-items.png
picture=$(dirname "$tests")/text-items.ppm
rm -f "$picture"
VR_TEXT_PICTURE="$picture" "$tests" --gtest_filter='GlTextPicture*' --gtest_brief=1
[ -s "$picture" ] || { echo "text-picture: no picture written" >&2; exit 1; }
if [ "$update" = --update ]; then
    python3 "$here/../../game/picture/picture.py" "$picture" "$reference" --update
else
    python3 "$here/../../game/picture/picture.py" "$picture" "$reference" --tolerance=0.02
fi
