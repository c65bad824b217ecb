# Shared helpers for the end-to-end scripts (sourced, not a test itself).
set -euo pipefail
BIN=${LYROVANE_BIN:?built programs}
SRC=${LYROVANE_SRC:?source tree}
WORK=$(mktemp -d "${LYROVANE_TMP:-/tmp}/e2e.XXXXXX" 2>/dev/null || mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fails=0

fail() { echo "FAIL: $*" >&2; fails=$((fails + 1)); }
pass() { echo "ok: $*"; }
finish() { [ "$fails" = 0 ] || { echo "$fails check(s) failed" >&2; exit 1; }; }

# A song file: "LVS", 81 zero bytes, then the body given as decimal bytes.
make_syp() {
    local out=$1; shift
    { printf 'LVS'; head -c 81 /dev/zero; for b in "$@"; do printf "\\$(printf '%03o' "$b")"; done; } > "$out"
}
