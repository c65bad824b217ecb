#!/usr/bin/env bash
# What the playing copy sounds like, captured through SDL's disk driver: its
# notes ring out after the song ends or is stopped, while the copy itself is
# gone at once; its output is the render's, sample for sample, with every
# core and device period; it plays the body it was given, and an empty song
# takes /Q.
source "$(dirname "$0")/lib/common.sh"
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"
PCM=$SRC/tests/e2e/lib/pcm.py
R=$BIN/lyrovane-render
RATE=49716

# The copy's pid while its segment is there ("" once it has gone).
copy_pid() { owner_pid; }
# The processes writing capture $1: the copy, also while it rings out after
# its segment has gone, or after a short song ended before it was looked at.
writers_of() { grep -lzxF "SDL_DISKAUDIOFILE=$1" /proc/[0-9]*/environ 2>/dev/null || true; }
capture_done() { [ -z "$(writers_of "$1")" ]; }

# --- ring-out -----------------------------------------------------------------
# The glockenspiel (bank instrument 10) takes most of a second to die away.
# Real-time pacing (no SDL_DISKAUDIODELAY=0), so the copy's own idle loop
# decides when its audio ends, as on a sound card.
python3 "$SONG" bell.syp 10:255:72+76+79/6
python3 "$SONG" bells.syp 10:255:72+76+79/3,74+77+81/3
for how in end stop; do
    cap=$WORK/ring-$how.raw
    if [ "$how" = end ]; then
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$cap "$L" /M bell
    else
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$cap "$L" /M /R bells
    fi
    if [ -z "$(copy_pid)" ] && capture_done "$cap"; then fail "$how: no copy"; continue; fi
    if [ "$how" = stop ]; then
        sleep 0.5
        "$L" /M /Q
        if wait_until 1 copy_gone; then
            pass "stop: the copy is gone at once (lv_in_mem finds none)"
        else
            fail "stop: the copy is still found"
        fi
    else
        if wait_until 6 copy_gone; then
            pass "end: the copy is gone after its song"
        else
            fail "end: the copy stays"
        fi
    fi
    wait_until 8 capture_done "$cap" || fail "$how: the process did not end within 8 s"
    read -r tail peak n < <(python3 "$PCM" tail "$cap" $RATE 50) || true
    if awk -v t="$tail" -v p="$peak" 'BEGIN { exit !(t < -60 && p > -20) }'; then
        pass "$how: the last 50 ms are at $tail dBFS (peak $peak dBFS, $n samples)"
    else
        fail "$how: the sound is cut at $tail dBFS (peak $peak dBFS, $n samples)"
    fi
done

# While one copy rings out, a new install starts its own at once.
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$L" /M /R bells
first=$(copy_pid)
"$L" /M /Q
wait_until 1 copy_gone || fail "the stopped copy is still found"
out=$(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$L" /R bells 2>&1 | tail -1)
second=$(copy_pid)
if [ "$out" = "Playing BELLS.SYP" ] && [ -n "$second" ] && [ "$second" != "$first" ]; then
    pass "a new install during the ring-out plays a copy of its own"
else
    fail "new install: [$out] $first $second"
fi
stop_copy

# --- live equals offline ----------------------------------------------------------
# A short song with vibrato and tremolo voices, no repeat: the copy's capture
# is the render, with every core, in device periods of 2048 and 512 frames.
python3 "$SONG" short.syp 12:220:48+55/5,50+57/4 10:255:72/3,76/3,79/3 5:200:84/2,83/2,81/5
for core in nuked woody satoh ken; do
    "$R" short.syp -o "ours-$core.wav" --core "$core"
    for period in 2048 512; do
        cap=$WORK/live-$core-$period.raw
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$cap SDL_DISKAUDIODELAY=0 SDL_AUDIO_SAMPLES=$period \
            LYROVANE_OPL=$core "$L" /M short
        # Rendered flat out, the song may be over before anyone looks.
        wait_until 10 capture_done "$cap" || { fail "$core/$period: the copy did not end"; stop_copy; continue; }
        if res=$(python3 "$PCM" same "$cap" "ours-$core.wav"); then
            pass "$core, period $period: $res"
        else
            fail "$core, period $period: $res"
        fi
    done
done

# --- the body, not the buffer -------------------------------------------------------
# A stream without its end mark in a buffer half as large again: the copy
# loops where the render loops, not on into the spare bytes.
make_syp open.syp 12 0 0 0 200 0 0 0 0 0 0 0 60 1 3 62 1 3 64 1 3
"$R" open.syp -o open.wav --repeat --seconds 4 --trace open-render.trace
export LYROVANE_TRACE=$WORK/open-live.trace
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0 "$L" /M /R open
wait_until 10 sh -c "[ \$(awk '\$1 > 60' '$LYROVANE_TRACE' | wc -l) -gt 0 ]" || fail "the live copy did not reach tick 60"
stop_copy
unset LYROVANE_TRACE
ticks_of() { awk '$2 == "on" && $1 <= 60 {print $1, $4}' "$1"; }
if [ "$(ticks_of open-live.trace)" = "$(ticks_of open-render.trace)" ] && [ -n "$(ticks_of open-render.trace)" ]; then
    pass "the unterminated stream loops on the same ticks live and in the render"
else
    fail "live and render differ: $(diff <(ticks_of open-live.trace) <(ticks_of open-render.trace) | head -4 | tr '\n' ' ')"
fi

# --- a song that cannot end -------------------------------------------------------------
# No track at all: nothing ever reaches a chord boundary, yet /Q takes it at
# the next tick and the copy is gone (the time is measured, not judged
# tightly: the machine is shared).
make_syp empty.syp 0 0 0 0 0 0
expect_gone() { # switch
    "$L" /M "$@" empty
    local t0 t1
    t0=$(date +%s%N)
    "$L" /M /Q
    wait_until 5 copy_gone || { fail "/Q on an empty song: the copy stays"; stop_copy; return; }
    t1=$(date +%s%N)
    pass "/Q on an empty song${1:+ with $1}: gone after $(((t1 - t0) / 1000000)) ms"
}
expect_gone
expect_gone /R
"$L" /M empty
"$L" /F | tail -1 | grep -qx "Finishing Music" || fail "/F said something else"
if wait_until 5 copy_gone; then
    pass "/F ends an empty song"
else
    fail "/F on an empty song: the copy stays"; stop_copy
fi

finish
