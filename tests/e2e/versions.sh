#!/usr/bin/env bash
# --version as a user types it first: every program prints "NAME VERSION"
# on its first line and exits 0, without a display, a terminal, a song or
# the launch token; lyrovane --help is the help, not a song of that name.
# (lyrovane-setup takes every argument as title text, so it has none.)
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"
want=$(sed -n 's/^project(lyrovane VERSION \([0-9.]*\).*/\1/p' "$SRC/CMakeLists.txt")
cd "$WORK"
for p in lyrovane lyrovane-composer lyrovane-title lyrovane-suite lyrovane-render lyrovane-import lyrovane-score; do
    [ -x "$BIN/$p" ] || { fail "$p not built"; continue; }
    rc=0
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$BIN/$p" --version </dev/null 2>"$WORK/err") || rc=$?
    first=$(head -1 <<<"$out")
    if [ "$rc" = 0 ] && [ "$first" = "$p $want" ] && [ ! -s "$WORK/err" ]; then
        pass "$p --version: $first"
    else
        fail "$p --version: status $rc, [$first] $(cat "$WORK/err")"
    fi
done
rc=0
out=$(timeout 10 "$BIN/lyrovane" --help 2>&1) || rc=$?
if [ "$rc" = 0 ] && grep -q '/Q' <<<"$out" && ! grep -q 'not found' <<<"$out"; then
    pass "lyrovane --help shows the help"
else
    fail "lyrovane --help: status $rc: $out"
fi
if copy_gone; then pass "--version and --help start no copy"; else fail "a copy was started"; stop_copy; fi
finish
