# Sourced by the scripts that draw on a display of their own: starts a private Xvfb
# (1280 x 720, 24 bits, unless the caller sets xvfb_screen, such as 960x540x24) that writes
# into $work, a folder the caller made, exports its DISPLAY, and when the script ends stops it
# and removes $work. With xvfb_fbdir set, the screen is also kept in that folder's file
# Xvfb_screen0 (XWD), for the caller to read.
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill -TERM "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number once it listens.
Xvfb -displayfd 3 ${xvfb_fbdir:+-fbdir "$xvfb_fbdir"} -screen 0 "${xvfb_screen:-1280x720x24}" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "$(basename "$0"): Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
