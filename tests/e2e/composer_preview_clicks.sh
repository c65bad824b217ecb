#!/usr/bin/env bash
# Quick note previews in the composer never restart a voice that still
# rings: in its real output (SDL's disk driver), twelve previews 60 ms apart,
# each cutting the last, show no step between samples larger than a fresh
# note's own (restarting a ringing voice resets its phase at a high envelope:
# a one-sample step of several per cent of full scale).
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x python3
start_x
export LYROVANE_SCALE=2
export BLASTER="A220 I7 D1 T1" SDL_AUDIODRIVER=disk XDG_CONFIG_HOME=$WORK/config XDG_STATE_HOME=$WORK/state
unset LYROVANE_CARD LYROVANE_OPL LYROVANE_BANK

cd "$WORK"
alive() { [ -d /proc/$APID ] && [ "$(awk '{print $3}' /proc/$APID/stat 2>/dev/null)" != Z ]; }
gone() { ! alive; }

# Runs the composer, presses n (insert a note: it sounds) COUNT times 60 ms
# apart, lets the last ring and leaves; its output is NAME.raw.
previews() { # NAME COUNT
    local name=$1 count=$2 w keys=()
    for _ in $(seq "$count"); do keys+=(n); done
    SDL_DISKAUDIOFILE=$name.raw LYROVANE_TRACE=$WORK/$name.trace \
        "$BIN/lyrovane-composer" LVSUITE01 </dev/null >"$name.out" 2>"$name.err" &
    APID=$!
    w=$(window_of "$APID")
    [ -n "$w" ] || { fail "$name: no window: $(cat "$name.err")"; return; }
    sleep 1
    xdotool key --delay 60 "${keys[@]}"
    sleep 1.5
    xdotool key Escape
    sleep 0.3
    xdotool key y
    wait_until 5 gone || { fail "$name: the composer did not end"; kill "$APID" 2>/dev/null || true; }
    APID=
}
# The largest step: the change of the change from one sample to the next
# (a waveform's slope turns slowly, even where several voices add up; a step
# turns it at once).
jump() { python3 -c 'import array,sys; a=array.array("h", open(sys.argv[1],"rb").read()); print(max((abs(a[i+1]-2*a[i]+a[i-1]) for i in range(1,len(a)-1)), default=0))' "$1"; }

previews fresh 1
previews quick 12
n=$(grep -c ' on 14 ' quick.trace || true)
if [ "$n" -ge 10 ]; then pass "the previews sounded ($n notes)"; else fail "only $n preview notes"; fi
if [ "$(grep -c ' on 14 ' fresh.trace || true)" = 1 ]; then pass "one fresh note"; else fail "fresh: $(grep -c ' on 14 ' fresh.trace) notes"; fi
fj=$(jump fresh.raw)
qj=$(jump quick.raw)
if [ "$fj" -gt 20 ]; then pass "the fresh note sounds (largest step $fj)"; else fail "fresh note's largest step $fj"; fi
# A fresh voice's onset over the others' ringing varies by up to a fifth.
if [ $((qj * 4)) -le $((fj * 5)) ]; then
    pass "no step between samples larger than a fresh note's ($qj, fresh $fj)"
else
    fail "a step of $qj between samples in the quick previews (a fresh note's: $fj)"
fi
finish
