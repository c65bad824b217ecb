#!/usr/bin/env bash
# The launcher's player page under Xvfb says when the playing copy is
# paused: a real copy paused and resumed from a shell (lyrovane --pause,
# --toggle), the page's strings read as it draws them.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"

window_cleanup() { stop_copy; }
start_x
unset LYROVANE_SUITE_SONG

cd "$WORK"
printf '\040\002\007\0\001\0\001\0' > SOUND.CFG
# Chords of 50 ticks, repeated: the copy plays for as long as the script needs.
python3 "$SONG" long.syp 0:200:60/50,64/50,67/50,72/50,67/50,64/50
"$L" long /M /R >/dev/null 2>err.txt || fail "the copy did not start: $(cat err.txt)"
wait_until 5 copy_present || { fail "no copy"; finish; }

export LYROVANE_SUITE_LAYOUT=$WORK/layout.txt
"$BIN/lyrovane-suite" </dev/null >>out.txt 2>>err.txt &
APID=$!
W=$(window_of "$APID")
[ -n "$W" ] || { fail "no launcher window: $(cat err.txt)"; finish; }
shows() { grep -qxF "$1" "$LYROVANE_SUITE_LAYOUT" 2>/dev/null; }
page() { tr '\n' '|' <"$LYROVANE_SUITE_LAYOUT" 2>/dev/null || true; }
keys p
if wait_until 10 shows "Now playing" && shows "long.syp"; then
    pass "the player page shows the playing copy"
else
    fail "the page before the pause: [$(page)]"
fi

"$L" --pause >/dev/null
if wait_until 10 shows "Paused" && ! shows "Now playing" && shows "long.syp"; then
    pass "lyrovane --pause: the page says Paused"
else
    fail "the page after --pause: [$(page)]"
fi
# Paused, the position holds.
at=$(grep ' / ' "$LYROVANE_SUITE_LAYOUT" || true)
sleep 1
if [ -n "$at" ] && shows "$at"; then pass "and the position holds: $at"; else fail "the position moved: [$at] [$(page)]"; fi

"$L" --toggle >/dev/null
if wait_until 10 shows "Now playing" && ! shows "Paused"; then
    pass "lyrovane --toggle: playing again"
else
    fail "the page after --toggle: [$(page)]"
fi
finish
