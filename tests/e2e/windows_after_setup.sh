#!/usr/bin/env bash
# Without SOUND.CFG, the title and the composer run setup first. Their own
# window opens only once setup is done (and, for the title, the player has
# been started): while setup's window is up, the program that started it has
# no window at all, so no black, unresponsive one waits under setup's.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"

window_cleanup() { stop_copy; }
start_x
export SDL_AUDIODRIVER=dummy
export XDG_STATE_HOME=$WORK/state
# Setup is asked for only when no BLASTER says where the card is.
unset BLASTER

cd "$WORK"
mkdir next
for p in KELD.EXE ZORB.EXE; do
    cat > "next/$p" <<'SH'
#!/bin/sh
printf '%s|' "$(basename "$0")" "$@" > "$NEXT_LOG"
SH
    chmod +x "next/$p"
done
export NEXT_LOG=$WORK/next.log

ended() { [ ! -d "/proc/$APID" ] || [ "$(awk '{print $3}' "/proc/$APID/stat" 2>/dev/null)" = Z ]; }
no_setup_window() { [ -z "$(xdotool search --name '^Lyrovane Setup$' 2>/dev/null)" ]; }

# Runs one program ($1: its name in messages, then its command line) until
# its own window is up, checking that setup's came first and alone.
# Leaves its window in W.
through_setup() {
    local what=$1; shift
    rm -f SOUND.CFG next.log
    PATH="$WORK/next:$PATH" "$@" </dev/null >out.txt 2>err.txt &
    APID=$!
    local S
    S=$(timeout 10 xdotool search --sync --name '^Lyrovane Setup$' 2>/dev/null | head -1 || true)
    if [ -z "$S" ]; then
        fail "$what: setup's window never came: $(cat err.txt)"
        return 1
    fi
    pass "$what: setup's window came first"
    local spid
    spid=$(xdotool getwindowpid "$S" 2>/dev/null || true)
    if [ -n "$spid" ] && [ "$spid" != "$APID" ]; then pass "$what: setup runs as a program of its own"; else fail "$what: setup's window belongs to pid [$spid]"; fi
    # Time enough for a window that opens too early to be there.
    sleep 1.0
    if [ -z "$(xdotool search --pid "$APID" 2>/dev/null)" ]; then
        pass "$what: no window of its own while setup's is up"
    else
        fail "$what: a window of its own under setup's"
    fi
    xdotool windowfocus --sync "$S" 2>/dev/null || true
    # 2) Sound Blaster, 220H, 5) Exit, Save.
    local k
    for k in Down Return Return 5; do xdotool key "$k"; sleep 0.3; done
    W=$(timeout 10 xdotool search --sync --pid "$APID" 2>/dev/null | head -1 || true)
    if [ -z "$W" ]; then
        fail "$what: no window after setup: $(cat err.txt)"
        return 1
    fi
    pass "$what: its window opened after setup"
    if no_setup_window; then pass "$what: setup's window was gone by then"; else fail "$what: setup's window still up"; fi
    if [ -s SOUND.CFG ]; then pass "$what: setup saved SOUND.CFG"; else fail "$what: no SOUND.CFG"; fi
}
finish_program() { # $1: its name; waits for it to end
    if wait_until 10 ended; then pass "$1 ended"; else fail "$1 did not end"; kill "$APID"; fi
    wait "$APID" 2>/dev/null || true
    APID=
}

# --- title: setup, then the player, then the window ---------------------------------
python3 "$SONG" title.syp 0:200:60/8,64/8,67/8,72/8,67/8,64/8
if through_setup title "$BIN/lyrovane-title"; then
    if copy_present; then pass "title: the player was started before the window"; else fail "title: no player when the window came"; fi
    xdotool windowfocus --sync "$W" 2>/dev/null || true
    sleep 1.5 # the opening wipe
    xdotool key Escape
    finish_program title
    if [ "$(cat next.log 2>/dev/null)" = "KELD.EXE|LVSUITE01|" ]; then pass "title: KELD.EXE took over"; else fail "title: next program [$(cat next.log 2>/dev/null)]"; fi
fi
stop_copy

# --- composer: setup, then the sound, then the window -------------------------------
if through_setup composer "$BIN/lyrovane-composer" LVSUITE01; then
    xdotool windowfocus --sync "$W" 2>/dev/null || true
    sleep 1
    for k in Escape y; do xdotool key "$k"; sleep 0.3; done
    finish_program composer
    if [ "$(cat next.log 2>/dev/null)" = "ZORB.EXE|LVSUITE01|" ]; then pass "composer: ZORB.EXE took over"; else fail "composer: next program [$(cat next.log 2>/dev/null)]"; fi
fi
finish
