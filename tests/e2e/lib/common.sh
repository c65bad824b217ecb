# Shared helpers for the end-to-end scripts (sourced, not a test itself).
# shellcheck shell=bash
set -euo pipefail
# BIN and SRC are for the scripts that source this file.
# shellcheck disable=SC2034
BIN=${LYROVANE_BIN:?built programs}
# shellcheck disable=SC2034
SRC=${LYROVANE_SRC:?source tree}
WORK=$(mktemp -d "${LYROVANE_TMP:-/tmp}/e2e.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# A configuration home of the script's own, empty: what one test's programs
# save there (a per-user SOUND.CFG, a sound server's cookie) never reaches
# another test, and no user's bank or settings reach any.
export XDG_CONFIG_HOME=$WORK/config
mkdir -p "$XDG_CONFIG_HOME"
# A command that fails outside a test ends the script (set -e): say which, or
# the log would show only the passes before it.
# (Only under set -e: a script's set +e stretch takes the status itself.)
e2e_error() { if [[ $- == *e* ]]; then echo "FAIL: ${0##*/} line $2: \"$3\" ended the script (status $1)" >&2; fi; }
trap 'e2e_error $? $LINENO "$BASH_COMMAND"' ERR
fails=0

fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }
pass() { echo "ok: $*"; }
finish() { [ "$fails" = 0 ] || { echo "$fails check(s) failed" >&2; exit 1; }; }

# Runs the command given after the limit (seconds) until it succeeds, every
# 50 ms; false when the limit passed first. Every wait of a script is bounded.
wait_until() {
    local limit=$1; shift
    local n=$((limit * 20))
    while [ $n -gt 0 ]; do "$@" && return 0; sleep 0.05; n=$((n - 1)); done
    return 1
}

# A song file: "LVS", 81 zero bytes, then the body given as decimal bytes.
make_syp() {
    local out=$1; shift
    { printf 'LVS'; head -c 81 /dev/zero; for b in "$@"; do printf '%b' "\\$(printf '%03o' "$b")"; done; } > "$out"
}

# An X server of our own. Xvfb picks a free display number itself and tells
# it through a file, so tests running side by side never share (or lose) a
# server. Sets DISPLAY and XPID; false when no server came up.
start_xvfb() {
    local numfile="$WORK/xvfb.display" n=""
    # Under make check-sanitize: the X, GL and D-Bus libraries leave memory
    # behind, some of it in modules unloaded before the leak check, where no
    # suppression can name them. Memory errors are still caught.
    if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"; fi
    # -noreset: a server with no client left resets itself, and with it the
    # key repeat, Num Lock and key map the scripts set before their program
    # connects.
    Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$numfile" >/dev/null 2>&1 &
    # shellcheck disable=SC2034 # the scripts' exit traps end the server by it
    XPID=$!
    for _ in $(seq 100); do
        n=$(head -n 1 "$numfile" 2>/dev/null || true)
        [ -n "$n" ] && break
        sleep 0.05
    done
    [ -n "$n" ] || return 1
    export DISPLAY=":$n"
    for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && return 0; sleep 0.1; done
    return 1
}
