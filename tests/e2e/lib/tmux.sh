# shellcheck shell=bash
# For programs on a text screen in tmux: a session "s" on the server of the
# script's own socket, $SOCK.

# Keys to the session, KEY_GAP seconds apart (0.15 unless the script sets it).
keys() { local k; for k in "$@"; do tmux -L "$SOCK" send-keys -t s "$k"; sleep "${KEY_GAP:-0.15}"; done; }
