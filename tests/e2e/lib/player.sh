# Helpers for the player's end-to-end scripts (sourced after common.sh).
# shellcheck shell=bash
export BLASTER="A220 I7 D1 T1"
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
LYROVANE_INSTANCE="e2e-$(basename "$0" .sh)-$$"
export LYROVANE_INSTANCE
unset LYROVANE_CARD LYROVANE_OPL LYROVANE_TRACE
L=$BIN/lyrovane
# A private runtime directory of the test's own, where the segment lives.
export XDG_RUNTIME_DIR=$WORK/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
SEG=$XDG_RUNTIME_DIR/lyrovane-$(id -u)-$LYROVANE_INSTANCE
# shellcheck disable=SC2034 # for the scripts that source this file
SONG=$SRC/tests/e2e/lib/song.py

# Empty, never an error, without a segment: a short song may be over before
# a script looks (and set -e would end the script without a word).
owner_pid() { od -An -t d4 -j 8 -N 4 "$SEG" 2>/dev/null | tr -d ' ' || true; }
# Alive and not a zombie.
pid_alive() { local s; s=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) && [ "$s" != Z ] && [ "$s" != X ]; }
copy_present() { [ -e "$SEG" ] && pid_alive "$(owner_pid)"; }

# Waits up to $1 seconds for the command that follows to succeed.
copy_gone() { ! copy_present; }

# Stops a copy this script started, politely, then firmly.
stop_copy() {
    copy_present || return 0
    "$L" /Q /M >/dev/null || true
    wait_until 5 copy_gone && return 0
    local pid; pid=$(owner_pid)
    if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
    rm -f "$SEG"
}
trap 'stop_copy; rm -rf "$WORK"' EXIT

# Note-on lines of a trace after its last "reset" or "init" line.
ons_since_last_start() { awk '$2=="init"||$2=="reset"{n=0; delete a} $2=="on"{a[n++]=$0} END{for(i=0;i<n;i++) print a[i]}' "$1"; }
