#!/usr/bin/env bash
# The player control library through a small C program: first against fake
# peers that record how they were run, then against the real player.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"

check() { # what expected actual
    if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got [$3], wanted [$2]"; fi
}

# --- fake peers beside a copy of the probe -----------------------------------------
mkdir fake
cp "$BIN/lv_probe" fake/
cat > fake/lyrovane-setup <<'SH'
#!/bin/sh
printf '%s|' "$@" >> "$LOGDIR/setup.log"; echo >> "$LOGDIR/setup.log"
case "$FAKE_SETUP" in
zero) printf '\0\0\0\0\0\0\0\0' > SOUND.CFG ;;
card) printf '\040\002\007\0\001\0\001\0' > SOUND.CFG ;;
esac
SH
cat > fake/lyrovane <<'SH'
#!/bin/sh
printf '%s|' "$@" >> "$LOGDIR/lyrovane.log"; echo >> "$LOGDIR/lyrovane.log"
SH
chmod +x fake/lyrovane-setup fake/lyrovane
export LOGDIR=$WORK
P=fake/lv_probe

check "no SOUND.CFG, setup picks a card" 0 "$(FAKE_SETUP=card $P setup 'Lyrovane Setup Utility' 0)"
check "setup got the title as its argument" "Lyrovane Setup Utility|" "$(cat setup.log)"
rm setup.log
check "SOUND.CFG present: setup not run" 0 "$($P setup x 0)"
if [ -e setup.log ]; then fail "setup ran although SOUND.CFG exists"; else pass "setup left alone"; fi
check "forceflag runs setup anyway; no card chosen gives 2" 2 "$(FAKE_SETUP=zero $P setup x 1)"
if [ -e setup.log ]; then pass "forced setup ran"; else fail "forced setup did not run"; fi
rm SOUND.CFG
check "setup writes nothing: 1" 1 "$(FAKE_SETUP=none $P setup x 0)"
printf 'A' > sound.cfg
check "short SOUND.CFG, any case: words read as far as they go" 0 "$($P setup x 0)"
rm sound.cfg
mv fake/lyrovane-setup fake/lyrovane-setup.off
check "no setup program: 1" 1 "$(PATH=/nonexistent $P setup x 0)"
mv fake/lyrovane-setup.off fake/lyrovane-setup

check "lv_play with no copy runs the player: 1" 1 "$($P play title.syp 255 0)"
check "player arguments" "title.SYP|/V:255| |/M|/A|" "$(cat lyrovane.log)"
rm lyrovane.log
$P play LONGSONGNAME 100 1 >/dev/null
check "name cut to 8, repeat" "LONGSONG.SYP|/V:100|/R|/M|/A|" "$(cat lyrovane.log)"
check "no copy: lv_in_mem" none "$($P in_mem)"
check "no copy: lv_repeat" 1 "$($P repeat)"
check "no copy: lv_finish" 1 "$($P finish)"
check "no copy: lv_volume" 1 "$($P volume 9)"
check "no copy: lv_off" 1 "$($P off)"

# --- the real player -----------------------------------------------------------------
P=$BIN/lv_probe
export LYROVANE_TRACE=$WORK/lv.trace
python3 "$SONG" title.syp 0:200:60/4,62/4,64/4,65/4
python3 "$SONG" other.syp 0:200:72/3,74/3
check "lv_play starts the player" 1 "$($P play title.syp 255 1)"
if wait_until 5 copy_present; then pass "a copy plays"; else fail "no copy after lv_play"; fi
check "lv_in_mem finds its block (buffer: /A enlarges only /B)" "QZKMUSIC-> size=100" "$($P in_mem)"
check "lv_play hands a song over" 0 "$($P play other.syp 100 1)"
if wait_until 3 sh -c "ons_since() { :; }; grep -q ' on 0 72 45\$' lv.trace"; then
    pass "the handed song plays at volume 100"
else
    fail "handed song not heard"
fi
check "lv_volume -1" 0 "$($P volume -1)"
sleep 0.5
if ons_since_last_start lv.trace | tail -2 | awk '$5 != 45 {bad=1} END {exit bad}'; then
    pass "-1 keeps the volume"
else
    fail "-1 changed the volume: $(tail -3 lv.trace)"
fi
check "lv_play of a missing file" 1 "$($P play nosuch 255 0)"
check "lv_repeat" 0 "$($P repeat)"
check "lv_finish" 0 "$($P finish)"
# other.syp lasts 6 ticks: the finished song ends and the copy leaves.
if wait_until 5 copy_gone; then pass "finished copy leaves"; else fail "finished copy stays"; fi
check "lv_play again" 1 "$($P play title 255 1)"
wait_until 5 copy_present || fail "no copy after the second lv_play"
# The buffer is one and a half times the first song's body (at least 100
# bytes): /A enlarges only a given /B, and lv_play gives none. A larger song
# is refused and the playing one goes on.
python3 "$SONG" large.syp --body-size 101 0:200:84/3
check "lv_play of a song larger than the first song's buffer" 1 "$($P play large 255 1)"
if copy_present && ! grep -Eq ' on [0-9]+ 84 ' lv.trace; then
    pass "the playing song goes on"
else
    fail "the large song replaced it"
fi

# A writer that cannot get the lock (another holds it throughout) sends
# nothing and gives 1.
python3 -c 'import fcntl, sys, time
f = open(sys.argv[1]); fcntl.flock(f, fcntl.LOCK_EX); print("held", flush=True); time.sleep(20)' "$SEG" >held &
holder=$!
wait_until 3 grep -q held held || fail "no lock holder"
check "lv_volume without the lock" 1 "$($P volume 9)"
check "lv_play without the lock" 1 "$($P play title 255 1)"
kill "$holder"
wait "$holder" 2>/dev/null || true
if copy_present; then pass "the copy plays on"; else fail "the copy left"; fi
check "lv_off" 0 "$($P off)"
if copy_gone; then pass "lv_off returns once the copy is gone"; else fail "copy still there after lv_off"; fi
check "lv_off with none" 1 "$($P off)"

# --- a song found as the player finds it --------------------------------------------
# The application lives apart from the player; the song is in the player's
# installed data directory only. lv_play finds it whether it starts the
# player or hands the song to the copy that plays (before, only the first).
I=$WORK/inst
mkdir -p "$I/bin" "$I/share/lyrovane" app run
cp "$BIN/lyrovane" "$I/bin/"
cp "$BIN/lv_probe" app/
python3 "$SONG" "$I/share/lyrovane/demo.syp" 0:200:60/4,62/4,64/4,65/4
(
    cd run
    export PATH=$I/bin:$PATH
    check "lv_play demo, nothing playing: the player starts" 1 "$(../app/lv_probe play demo 255 1)"
    if wait_until 5 copy_present; then
        pass "it found DEMO.SYP in its data directory"
    else
        fail "no copy: demo not found"
    fi
    check "lv_play demo, a copy playing: handed over" 0 "$(../app/lv_probe play demo 100 1)"
    check "lv_off" 0 "$(../app/lv_probe off)"
)

# --- a segment name taken by another user -------------------------------------------
# lv_play reports 1 and the player it starts says why.
SHM=/dev/shm/lyrovane-$(id -u)-$LYROVANE_INSTANCE
trap 'rm -f "$SHM"; stop_copy; rm -rf "$WORK"' EXIT
install -m 666 /dev/null "$SHM"
chmod 666 "$SHM"
check "lv_play, the segment open to others" 1 "$(env -u XDG_RUNTIME_DIR "$P" play title 255 1 2>err)"
if grep -qF "segment $SHM is open to other users (mode 0666)" err; then
    pass "the started player names it"
else
    fail "stderr: [$(cat err)]"
fi
check "lv_in_mem, the segment open to others" none "$(env -u XDG_RUNTIME_DIR "$P" in_mem)"
rm -f "$SHM"
finish
