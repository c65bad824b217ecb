# The X side of the window scripts (sourced after common.sh): the tools they
# need, an X server of their own with key repeat and Num Lock off, SDL's
# software renderer, and the program's window found and focused.
# shellcheck shell=bash

# needs_x TOOL...: Xvfb, xdotool and xset, and these; skipped (77) without one.
# shellcheck disable=SC2120 # the tools beyond the three are optional
needs_x() {
    local t
    for t in Xvfb xdotool xset "$@"; do
        command -v "$t" >/dev/null || { echo "$t not installed: skipped"; exit 77; }
    done
}

# The program under test (APID) and the server (XPID) end with the script.
# APP_SIGNAL says how the program is ended (TERM unless set); a script with
# more to end defines window_cleanup.
XPID=
APID=
end_window_test() {
    if [ -n "$APID" ]; then kill -s "${APP_SIGNAL:-TERM}" "$APID" 2>/dev/null || true; fi
    if [ -n "$XPID" ]; then kill "$XPID" 2>/dev/null || true; fi
    if declare -F window_cleanup >/dev/null; then window_cleanup; fi
    rm -rf "$WORK"
}

# The server up, or the script ends as failed. Key repeat off: under load a
# key xdotool holds a moment too long must not come twice. The exit trap is
# set here, after any other library's.
start_x() {
    trap end_window_test EXIT
    start_xvfb || { fail "no X server"; finish; }
    xset r off
    if command -v numlockx >/dev/null; then numlockx off; fi
    # No GPU under Xvfb: SDL's software renderer costs far less than OpenGL
    # drawn on the CPU.
    export SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0
}

# The id of process $1's window, focused; empty when none came within 10 s.
window_of() {
    local w
    w=$(timeout 10 xdotool search --sync --pid "$1" 2>/dev/null | head -1 || true)
    if [ -n "$w" ]; then xdotool windowfocus --sync "$w" 2>/dev/null || true; fi
    echo "$w"
}

# Real key events to the focused window, KEY_GAP seconds apart (0.15 unless
# the script sets it: a slow pass of a sanitizer build wants more).
keys() { local k; for k in "$@"; do xdotool key "$k"; sleep "${KEY_GAP:-0.15}"; done; }
