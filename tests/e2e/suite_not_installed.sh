#!/usr/bin/env bash
# The launcher, installed alone (no composer, title, setup or player beside
# it or on PATH), under Xvfb: each menu item and the player page say which
# program is not installed, on the page and on stderr with what to do,
# instead of the bare program name.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"

start_x
unset LYROVANE_SUITE_SONG

cd "$WORK"
mkdir -p inst/bin inst/lib nothing
cp "$BIN/lyrovane-suite" inst/bin/
cp -P "$BIN"/../lib/liblvlibx.so* inst/lib/
python3 "$SONG" tune.syp 0:200:60/20,64/20
printf '\040\002\007\0\001\0\001\0' > SOUND.CFG

export LYROVANE_SUITE_LAYOUT=$WORK/layout.txt
LD_LIBRARY_PATH=$WORK/inst/lib PATH=$WORK/nothing "$WORK/inst/bin/lyrovane-suite" </dev/null >out.txt 2>err.txt &
APID=$!
W=$(window_of "$APID")
[ -n "$W" ] || { fail "no launcher window: $(cat err.txt)"; finish; }
shows() { grep -qxF "$1" "$LYROVANE_SUITE_LAYOUT" 2>/dev/null; }
page() { tr '\n' '|' <"$LYROVANE_SUITE_LAYOUT" 2>/dev/null || true; }

# item key, the page's words, the program stderr names
while read -r key program words; do
    keys "$key"
    if wait_until 15 shows "$words"; then pass "$key: $words"; else fail "$key: the page says [$(page)]"; fi
    if grep -q "cannot start $program: it is not installed (not in $(readlink -f "$WORK/inst/bin"), not on PATH); install it beside lyrovane-suite, or add the directory that holds it to PATH" err.txt; then
        pass "$key: stderr names $program and what to do"
    else
        fail "$key: stderr [$(cat err.txt)]"
    fi
    if grep -q "^lyrovane-suite: $program not found" err.txt; then fail "$key: the bare 'not found' is still said"; fi
    # The window comes back after each start that failed.
    W=$(window_of "$APID")
    [ -n "$W" ] || { fail "no window after $key"; finish; }
done <<'LIST'
c lyrovane-composer The composer is not installed
t lyrovane-title The title is not installed
s lyrovane-setup The setup utility is not installed
LIST

# The player page: a song chosen with no copy playing and no player.
keys p
wait_until 10 shows "tune.syp" || fail "the song list: [$(page)]"
keys Return
if wait_until 10 shows "The player is not installed"; then pass "Enter: The player is not installed"; else fail "Enter: the page says [$(page)]"; fi
if grep -q "cannot start lyrovane: it is not installed" err.txt; then pass "Enter: stderr names lyrovane"; else fail "Enter: stderr [$(cat err.txt)]"; fi
finish
