#!/usr/bin/env bash
# The playing copy's sound never ends in a step: a sustained organ chord that
# is still loud when the ring-out's 2 s are over, or when the copy is stopped
# by /Q or SIGTERM, is faded over 20 ms before the device stops. Captured
# through SDL's disk driver, the last 5 ms are below -55 dBFS and the end
# (the fade, or the cut) holds no sample-to-sample step larger than the
# music's own.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"
RATE=49716

writers_of() { grep -lzxF "SDL_DISKAUDIOFILE=$1" /proc/[0-9]*/environ 2>/dev/null || true; }
capture_done() { [ -z "$(writers_of "$1")" ]; }

# "last-5-ms-dBFS end-step music-step": the end is the last 15 ms of sound
# (where a fade is) and the silence after it; the music is the second before.
end_of() {
    python3 - "$1" "$RATE" <<'PY'
import array, math, sys
data = open(sys.argv[1], "rb").read()
rate = int(sys.argv[2])
s = array.array("h", data[: len(data) // 2 * 2])
if sys.byteorder != "little":
    s.byteswap()
last = max((abs(x) for x in s[-int(rate * 0.005):]), default=0)
sound = len(data.rstrip(b"\0")) // 2 + 1
s = s[max(0, sound - int(rate * 1.015)):sound]
cut = len(s) - int(rate * 0.015)
step = lambda a: max((abs(a[i + 1] - a[i]) for i in range(len(a) - 1)), default=0)
print("%.1f %d %d" % (20 * math.log10(last / 32768) if last else -120, step(list(s[cut:]) + [0]), step(s[:cut])))
PY
}

# The built-in organ (instrument 2) with no release: its chord holds its
# level after the keys are let go, as a pad does.
"$BIN/lyrovane-render" --dump-bank builtin.ibk
python3 - builtin.ibk held.ibk <<'PY'
import sys
d = bytearray(open(sys.argv[1], "rb").read())
d[4 + 2 * 16 + 6] &= 0xF0  # the modulator's release rate
d[4 + 2 * 16 + 7] &= 0xF0  # the carrier's
open(sys.argv[2], "wb").write(d)
PY
export LYROVANE_BANK=$WORK/held.ibk
python3 "$SONG" organ.syp 2:255:48+55+60+64/40
for how in end stop term; do
    cap=$WORK/$how.raw
    if [ "$how" = end ]; then
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$cap SDL_DISKAUDIODELAY=0 "$L" /M organ
    else
        SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$cap SDL_DISKAUDIODELAY=0 "$L" /M /R organ
        sleep 0.3
        if [ "$how" = stop ]; then
            "$L" /M /Q
        else
            pid=$(owner_pid)
            if [ -n "$pid" ]; then kill -TERM "$pid"; fi
        fi
    fi
    if ! wait_until 10 capture_done "$cap"; then
        fail "$how: the copy did not end within 10 s"
        stop_copy
        continue
    fi
    read -r last end music < <(end_of "$cap") || true
    if awk -v l="${last:-0}" -v e="${end:-99999}" -v m="${music:-0}" 'BEGIN { exit !(l < -55 && e <= m && m > 0) }'; then
        pass "$how: last 5 ms at $last dBFS, largest step at the end $end (the music's $music)"
    else
        fail "$how: last 5 ms at $last dBFS, largest step at the end $end (the music's $music)"
    fi
done
finish
