#!/usr/bin/env bash
# make soak: the resident copy plays a repeating song of one-tick chords for
# SOAK_SECONDS (default 60) of wall time; the trace's tick numbers must count
# the PIT rate (1193182 / 65536 per second) within one tick, with no tick
# missing. By default the audio device is absent, so the copy runs on the
# silent clock (the monotonic clock); SOAK_AUDIODRIVER=dummy (or a real
# driver) measures the audio-driven clock instead.
# shellcheck source=../e2e/lib/common.sh
source "$(dirname "$0")/../e2e/lib/common.sh"
# shellcheck source=../e2e/lib/player.sh
source "$(dirname "$0")/../e2e/lib/player.sh"

SOAK_SECONDS=${SOAK_SECONDS:-60}
export SDL_AUDIODRIVER=${SOAK_AUDIODRIVER:-lyrovane-no-such-driver}
TRACE=$WORK/trace
# One track on channel 0 at full volume: C4 for one tick, again and again.
make_syp "$WORK/TICK.SYP" 12 0 0 0 255 0  0 0 0 0 0 0  60 1 1 2
cd "$WORK"
LYROVANE_TRACE=$TRACE "$L" TICK /R /M 2>"$WORK/err" || true
wait_until 5 copy_present || { fail "no copy plays"; finish; }
wait_until 5 test -s "$TRACE" || { fail "no trace"; finish; }
sleep 1

# Wall time and the last tick in the trace, read together.
sample() { local w t; w=$(date +%s%N); t=$(tail -n1 "$TRACE" | awk '{print $1}'); echo "$w $t"; }
read -r w0 t0 < <(sample)
sleep "$SOAK_SECONDS"
read -r w1 t1 < <(sample)
stop_copy

if verdict=$(awk -v w0="$w0" -v w1="$w1" -v t0="$t0" -v t1="$t1" 'BEGIN {
    secs = (w1 - w0) / 1e9; want = secs * 1193182 / 65536; got = t1 - t0; d = got - want
    printf "%.3f s: %d ticks, rate x time %.2f, off by %+.2f\n", secs, got, want, d
    exit (d <= 1 && d >= -1) ? 0 : 1 }'); then
    pass "$verdict"
else
    fail "$verdict"
fi

# Every tick between the two reads played its chord.
missing=$(awk -v t0="$t0" -v t1="$t1" '$2 == "on" && $1 > t0 && $1 <= t1 { seen[$1] = 1 }
    END { n = 0; for (t = t0 + 1; t <= t1; t++) if (!(t in seen)) n++; print n }' "$TRACE")
if [ "$missing" = 0 ]; then pass "no tick without its note"; else fail "$missing ticks played nothing"; fi
echo "audio: $SDL_AUDIODRIVER; stderr of the start: $(cat "$WORK/err")"
finish
