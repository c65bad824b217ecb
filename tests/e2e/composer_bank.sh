#!/usr/bin/env bash
# The composer's playback takes the user's bank as every program does: an
# SBI of our own for instrument 14 (the editor's voice), made all but silent,
# hushes F6's melody in the composer's real output (SDL's disk driver), and a
# bad line of the same bank gives one warning naming the line.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
# shellcheck source=lib/composer.sh
. "$(dirname "$0")/lib/composer.sh"
needs_x numlockx python3
start_x
COMPOSER_AUDIO=disk composer_sandbox

# The vibraphone's envelope with both operators at total level 63 (-47 dB).
python3 - <<'PY'
regs = [0x24, 0xB1, 0x3F, 0x3F, 0xF4, 0xF2, 0xF5, 0xF5, 0x00, 0x00, 0x00]
open("hushed.sbi", "wb").write(b"SBI\x1a" + b"hushed".ljust(32, b"\0") + bytes(regs) + bytes(5))
PY
printf '3 missing.sbi\n14 hushed.sbi\n' > hushed.bank

alive() { [ -d /proc/$APID ] && [ "$(awk '{print $3}' /proc/$APID/stat 2>/dev/null)" != Z ]; }
gone() { ! alive; }

# Runs the composer, enters a melody, plays it with F6 for two seconds and
# leaves; its output is NAME.raw, its trace NAME.trace, its stderr NAME.err.
# With PREVIEWS set, the melody is entered with the preview on (each note
# heard) and F6 is not pressed.
play() { # NAME [BANK]
    local name=$1
    rm -f "$name.raw" "$name.trace"
    LYROVANE_BANK=${2:-} SDL_DISKAUDIOFILE=$name.raw LYROVANE_TRACE=$WORK/$name.trace PATH="$WORK/next:$PATH" \
        "$BIN/lyrovane-composer" LVSUITE01 </dev/null >"$name.out" 2>"$name.err" &
    APID=$!
    local w
    w=$(window_of "$APID")
    [ -n "$w" ] || { fail "$name: no window: $(cat "$name.err")"; return; }
    sleep 1
    if [ -n "${PREVIEWS:-}" ]; then
        # Quick previews, each cutting the last while it still rings.
        keys greater Right n Up Up n Up Up Down Down n Up Down Up 1 Up Up Down n
        sleep 1.5
        keys Escape
    else
        # F8: no note preview while the melody is entered, so that only F6's
        # playback is measured.
        keys F8 greater Right n Up Up n Up Up period r bar n 1 less F11
        sleep 0.3
        keys F6
        wait_until 5 grep -q ' on 14 ' "$name.trace" || fail "$name: F6 played nothing"
        sleep 2
        keys F7 Escape
    fi
    sleep 0.5
    keys y
    wait_until 5 gone ||
        { fail "$name: the composer did not end"; kill "$APID" 2>/dev/null || true; }
    APID=
}
peak() { python3 -c 'import array,sys; a=array.array("h", open(sys.argv[1],"rb").read()); print(max((abs(s) for s in a), default=0))' "$1"; }
# The largest change from one sample to the next: a step (a voice's output
# frozen or its operators reloaded while it rings) shows here even when
# the notes themselves are all but silent.
jump() { python3 -c 'import array,sys; a=array.array("h", open(sys.argv[1],"rb").read()); print(max((abs(a[i+1]-a[i]) for i in range(len(a)-1)), default=0))' "$1"; }

play builtin
play hushed "$WORK/hushed.bank"
if [ ! -s builtin.err ]; then pass "no bank: no word"; else fail "no bank: $(cat builtin.err)"; fi
if [ "$(cat hushed.err)" = "lyrovane-composer: $WORK/hushed.bank:1: missing.sbi: no such file; instrument 3 keeps its built-in voice" ]; then
    pass "the bad line: one warning naming it"
else
    fail "warnings: [$(cat hushed.err)]"
fi
if cmp -s <(grep -c ' on 14 ' builtin.trace) <(grep -c ' on 14 ' hushed.trace); then
    pass "both runs played the same notes on channel 14"
else
    fail "the runs played different notes"
fi
loud=$(peak builtin.raw)
quiet=$(peak hushed.raw)
if [ "$loud" -gt 1000 ]; then pass "the built-in voice sounds (peak $loud)"; else fail "built-in peak $loud"; fi
if [ $((quiet * 20)) -lt "$loud" ]; then
    pass "the SBI for 14 hushes the playback (peak $quiet)"
else
    fail "the composer did not play the SBI: peak $quiet against $loud"
fi

# A quick run of previews with the hushed voice: as quiet as F6's playback of
# it, with no step where one preview cuts the last.
PREVIEWS=1 play previews "$WORK/hushed.bank"
n=$(grep -c ' on 14 ' previews.trace || true)
if [ "$n" -ge 10 ]; then
    pass "the previews sounded ($n notes)"
else
    fail "only $n preview notes"
fi
# One init when the composer starts, one reset when it ends: none between.
if [ "$(grep -c ' init ' previews.trace)" = 1 ] && [ "$(grep -c ' reset$' previews.trace)" -le 1 ]; then
    pass "no preview re-initialised the chip"
else
    fail "the chip was re-initialised: $(grep -c ' init ' previews.trace) inits"
fi
pk=$(peak previews.raw)
qj=$(jump hushed.raw)
pj=$(jump previews.raw)
if [ $((pk)) -le $((quiet * 2)) ]; then
    pass "the previews peak at $pk, F6 of the same voice at $quiet"
else
    fail "a preview step: peak $pk against F6's $quiet"
fi
if [ $((pj)) -le $((qj * 2 + 8)) ]; then
    pass "no step between samples larger than F6's ($pj, $qj)"
else
    fail "a step of $pj between samples (F6: $qj)"
fi
finish
