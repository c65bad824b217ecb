#!/usr/bin/env bash
# A song through --midi and back through lyrovane-import keeps each track's
# volume: the file's channel volume (controller 7) is at full on every
# track, read back by python3-mido, so the level is the velocity the driver
# was told, as the render plays it.
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
R=$BIN/lyrovane-render
I=$BIN/lyrovane-import
PY=/usr/bin/python3 # Debian's, with python3-mido (make installs it)
cd "$WORK"
$PY -c 'import mido' || { fail "python3-mido is not installed (make installs it)"; finish; }

# Four tracks of four levels; bank instrument 9 goes out on another MIDI
# channel than the 10th, percussion's.
python3 "$SRC/tests/e2e/lib/song.py" vols.syp "0:127:60/8,62/8,64/8" "1:90:48/8,50/8,52/8" \
    "2:40:72/4,74/4,76/4,77/4,79/8" "9:70:67/12,65/12"
# Each track's volume by its instrument, from a song file's table.
table() {
    python3 - "$1" <<'PYEOF'
import struct, sys
d = open(sys.argv[1], "rb").read()[84:]
out = []
for i in range(6):
    off, ch, vol = struct.unpack_from("<HHh", d, i * 6)
    if off == 0:
        break
    out.append("%d:%d" % (ch & 15, vol))
print(" ".join(sorted(out)))
PYEOF
}

# --volume|the volumes the file comes back with (table volume less 255 - V; a
# track brought to nothing plays no note and is no track)
while IFS='|' read -r volume want; do
    "$R" vols.syp --midi "v$volume.mid" --volume "$volume"
    # Every track that sounds sets its channel's volume to 127 at time 0,
    # before its first note.
    if out=$($PY - "v$volume.mid" <<'PYEOF'
import sys, mido
m = mido.MidiFile(sys.argv[1])
bad = []
for i, t in enumerate(m.tracks[1:], 1):
    now, cc7, first_note = 0, None, None
    for e in t:
        now += e.time
        if e.type == "control_change" and e.control == 7 and cc7 is None:
            cc7 = (now, e.value, e.channel)
        if e.type == "note_on" and first_note is None:
            first_note = (now, e.channel)
    if cc7 is None or cc7[:2] != (0, 127) or first_note is None or cc7[2] != first_note[1]:
        bad.append("track %d: controller 7 %s, first note %s" % (i, cc7, first_note))
print("; ".join(bad) if bad else "%d tracks at channel volume 127" % (len(m.tracks) - 1))
sys.exit(1 if bad else 0)
PYEOF
    ); then pass "--volume $volume: $out"; else fail "--volume $volume: $out"; fi
    "$I" "v$volume.mid" -o "back$volume.syp" --keep-volume 2>/dev/null
    got=$(table "back$volume.syp")
    if [ "$got" = "$want" ]; then pass "--volume $volume: back as $got"; else
        fail "--volume $volume: table volumes $(table vols.syp) came back as $got, wanted $want"
    fi
done <<'CASES'
255|0:127 1:90 2:40 9:70
200|0:72 1:35 9:15
CASES
finish
