#!/usr/bin/env bash
# The player on a real PulseAudio server of the test's own (a null sink, its
# own runtime directory): how the stream names itself (pactl), and what the
# server plays (parec on the sink's monitor, resampled from the chip's rate
# to 48 kHz): the envelope of the render, silence once paused.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"

for tool in pulseaudio pactl parec; do
    command -v "$tool" >/dev/null || { echo "skip: no $tool (Debian packages pulseaudio, pulseaudio-utils)"; exit 77; }
done
unset SDL_AUDIODRIVER
mkdir -m 700 pa pahome
export PULSE_RUNTIME_PATH=$WORK/pa PULSE_SERVER=unix:$WORK/pa/native
PAPID="" RECPID=""
cleanup() {
    stop_copy
    if [ -n "$RECPID" ]; then kill "$RECPID" 2>/dev/null || true; fi
    if [ -n "$PAPID" ]; then kill "$PAPID" 2>/dev/null || true; wait "$PAPID" 2>/dev/null || true; fi
    rm -rf "$WORK"
}
trap cleanup EXIT
# In the background, not daemonized, so that it is ended by its own pid.
HOME=$WORK/pahome XDG_RUNTIME_DIR=$WORK/pa pulseaudio --daemonize=no -n --system=no --disallow-exit \
    --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    --load="module-null-sink sink_name=cap rate=48000 channels=1" \
    --load="module-native-protocol-unix socket=$WORK/pa/native" >pa.log 2>&1 &
PAPID=$!
pa_up() { pactl info >/dev/null 2>&1; }
wait_until 10 pa_up || { echo "FAIL: the PulseAudio server did not come up: $(tail -3 pa.log)" >&2; exit 1; }
pactl set-default-sink cap

cp "$SRC/assets/demo.syp" demo.syp
"$BIN/lyrovane-render" demo.syp -o ref.wav --rate 48000 --seconds 8 --quiet || fail "render"

# Records the monitor into $1 in the background (RECPID).
record() { parec --device=cap.monitor --raw --format=s16le --rate=48000 --channels=1 >"$1" & RECPID=$!; }
stop_record() { kill "$RECPID" 2>/dev/null || true; wait "$RECPID" 2>/dev/null || true; RECPID=""; }

record play.raw
"$L" /M demo || fail "install"
wait_until 5 copy_present || fail "no copy"
run_status() { OUT=$("$L" --status) || true; }
run_status
if grep -qx "Audio: *pulseaudio" <<<"$OUT"; then pass "the copy plays through PulseAudio"; else fail "audio: [$OUT]"; fi

# --- the stream's names ---------------------------------------------------------------
props=$(pactl list sink-inputs)
for p in 'application.name = "Lyrovane"' 'application.icon_name = "lyrovane"' 'media.role = "music"' 'media.name = "demo.syp"'; do
    if grep -qF "$p" <<<"$props"; then pass "sink input: $p"; else fail "sink input lacks $p: $(grep -E 'name|role' <<<"$props")"; fi
done

# --- what the server plays -------------------------------------------------------------
sleep 6
stop_record
if python3 - play.raw ref.wav <<'PY'; then pass "the capture has the render's envelope"; else fail "the capture's envelope differs from the render's"; fi
import math, struct, sys, wave
def env(s, n=960):  # RMS of 20 ms windows
    return [math.sqrt(sum(x * x for x in s[i:i + n]) / n) for i in range(0, len(s) - n, n)]
data = open(sys.argv[1], "rb").read()
cap = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
with wave.open(sys.argv[2]) as w:
    ref = struct.unpack("<%dh" % w.getnframes(), w.readframes(w.getnframes()))
a, b = env(cap), env(ref)
span = 150  # 3 s of the song
if len(a) < span + 25 or len(b) < span + 25:
    sys.exit(1)
def corr(x, y):
    mx, my = sum(x) / len(x), sum(y) / len(y)
    sxy = sum((p - mx) * (q - my) for p, q in zip(x, y))
    sx = math.sqrt(sum((p - mx) ** 2 for p in x)); sy = math.sqrt(sum((q - my) ** 2 for q in y))
    return sxy / (sx * sy) if sx and sy else 0.0
# The capture may begin before the song (parec first) or a little after.
# (Another song of the suite against this render reaches 0.66 at most.)
cands = [(corr(a[lag:lag + span], b[:span]), lag, lag, 0) for lag in range(0, len(a) - span)]
cands += [(corr(a[:span], b[lag:lag + span]), -lag, 0, lag) for lag in range(1, 25)]
c, lag, ia, ib = max(cands)
level = 20 * math.log10(max(sum(a[ia:ia + span]), 1) / max(sum(b[ib:ib + span]), 1))
print("envelope correlation %.3f at a lag of %d ms, level %+.1f dB against the render" % (c, lag * 20, level))
sys.exit(0 if c >= 0.8 and abs(level) < 3 else 1)
PY

# Paused, the server plays silence (the released notes ring out first).
record pause.raw
sleep 0.5
"$L" --pause >/dev/null || fail "--pause"
sleep 2.5
stop_record
if python3 - pause.raw <<'PY'; then pass "paused: sound before, silence after"; else fail "pause not heard as silence"; fi
import math, struct, sys
data = open(sys.argv[1], "rb").read()
s = struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])
head = max((abs(x) for x in s[: 48000 // 4]), default=0)
tail = max((abs(x) for x in s[-48000 // 2:]), default=0)
db = lambda p: 20 * math.log10(max(p, 1) / 32768)
print("peak before %.1f dBFS, last 0.5 s %.1f dBFS" % (db(head), db(tail)))
sys.exit(0 if db(head) > -40 and db(tail) < -60 else 1)
PY
stop_copy
finish
