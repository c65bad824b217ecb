#!/usr/bin/python3
"""MIDI checks for the end-to-end tests, read with Debian's python3-mido.

  midi_check.py render MIDI TRACE
      MIDI was written by lyrovane-render --midi from the render that wrote
      TRACE: every event parses, each note-on lies on (T - 1) x 12 MIDI ticks
      with the trace's note and velocity, the note counts per channel agree,
      every note is released, and the division and tempo are the exact ones.
  midi_check.py import MIDI TRACE [--transpose N] [--skip-channel C]...
      TRACE is the render of a song lyrovane-import made from MIDI: every
      note started in the render matches a note of the file within one tick,
      and every note of the file (outside the skipped channels, 1-based)
      started within one tick in the render.
  midi_check.py same MIDI_A MIDI_B
      The two files hold the same notes with the same onsets, counted in
      32nds of a whole note (each file's own division).
  midi_check.py silenced TRACE
      No note of the render is silenced by another's release: no note-off
      ends a note-on of its own tick, and none ends two sounding notes of one
      channel and pitch at once (the driver ends notes by channel and pitch).
  midi_check.py outer MIDI TRACE [--skip-channel C]...
      The outer lines of the file (each note that is, at its onset, the
      highest or the lowest of those sounding) start within one tick in
      the render, at least 85 % of each.
  midi_check.py within MIDI_A MIDI_B TRACK [UNTIL]
      Every note of A sounds in track TRACK (0-based) of B with the same
      pitch on the same onset, in 32nds, or up to a 16th later (a swing
      MuseScore plays; ties joined in A are one note); only A's notes
      before UNTIL 32nds when it is given.
  midi_check.py score OURS THEIRS [--exact]
      OURS is lyrovane-render --midi of a song imported from a score, THEIRS
      MuseScore's MIDI export of that score: every note of OURS starts with
      its pitch within one tick of a note of THEIRS, or up to a 16th later
      there (MuseScore's swing); and every note of THEIRS (channel 10 aside)
      is in OURS the same way. With --exact all of them, within one tick;
      else at least 98 % and 90 % (the rest being what MuseScore's playback
      adds: grace notes, rolled arpeggios, glissandi, falls). Times in
      seconds, through each file's tempo map.
  midi_check.py make-type0 OUT
      A small type 0 file with running status, a sysex, a tempo change and
      a note-on of velocity 0 as the note-off.
"""
import sys

import mido

TICK = 65536 / 1193182  # seconds


def trace_ons(path):
    ons = []
    for line in open(path):
        f = line.split()
        if len(f) == 5 and f[1] == "on" and int(f[4]) & 127:
            ons.append((int(f[0]), int(f[2]), int(f[3]), int(f[4]) & 127))
    return ons


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def check_render(midi, trace):
    m = mido.MidiFile(midi)
    if m.type != 1 or m.ticks_per_beat != 96:
        fail(f"type {m.type}, division {m.ticks_per_beat}")
    tempos = [e.tempo for t in m.tracks for e in t if e.type == "set_tempo"]
    if tempos != [439405]:
        fail(f"tempo {tempos}")
    ons = trace_ons(trace)
    channel_of = {}
    got = []
    for t in m.tracks:
        now, sounding = 0, {}
        for e in t:
            now += e.time
            if e.type == "note_on" and e.velocity > 0:
                got.append((now, e.channel, e.note, e.velocity))
                sounding[e.note] = sounding.get(e.note, 0) + 1
            elif e.type in ("note_off", "note_on"):
                sounding[e.note] -= 1
        if any(sounding.values()):
            fail(f"track {t.name} leaves notes sounding")
        name = t.name
        if name.startswith("channel "):
            ch = int(name.split()[1].rstrip(":"))
            chans = {e.channel for e in t if e.type == "note_on"}
            if len(chans) != 1:
                fail(f"track {name} plays on channels {chans}")
            channel_of[chans.pop()] = ch
    mapped = sorted((n, channel_of[c], p, v) for n, c, p, v in got)
    want = sorted(((t - 1) * 12, c, p, v) for t, c, p, v in ons)
    if mapped != want:
        diff = [x for x in want if x not in mapped][:5] + ["/"] + [x for x in mapped if x not in want][:5]
        fail(f"{len(mapped)} notes in the MIDI file, {len(want)} in the trace; first differences {diff}")
    if any(c == 9 for c in channel_of) and channel_of.get(9) == 9 and len(channel_of) < 16:
        fail("driver channel 9 written on the percussion channel")
    print(f"ok: {len(mapped)} notes on their ticks, {len(channel_of)} channels")


def file_ons(path, skip=()):
    m = mido.MidiFile(path)
    now, ons = 0.0, []
    for e in m:  # seconds, through the tempo map
        now += e.time
        if e.type == "note_on" and e.velocity > 0 and e.channel + 1 not in skip:
            ons.append((now, e.note))
    return ons


def check_import(midi, trace, transpose, skip):
    want = file_ons(midi, skip)
    ons = trace_ons(trace)
    # The render's song time 0 is tick 1.
    got = [((t - 1) * TICK, p - transpose) for t, c, p, v in ons]
    def near(a, pool):
        return any(p == a[1] and abs(s - a[0]) <= TICK + 1e-9 for s, p in pool)
    missing = [w for w in want if not near(w, got)]
    extra = [g for g in got if not near(g, want)]
    if missing or extra:
        fail(f"{len(missing)} notes of the file not played within a tick (e.g. {missing[:3]}), "
             f"{len(extra)} played notes not in the file (e.g. {extra[:3]})")
    print(f"ok: all {len(want)} notes of the file start within one tick, {len(got)} played")


def check_silenced(trace):
    # Notes that sound together on one channel and pitch end with the first
    # off; the others' own offs come after it. One on the same tick is its
    # own end; a later one means a note was cut short.
    sounding, ended, cut, shown = {}, {}, 0, []
    for line in open(trace):
        f = line.split()
        if len(f) != 5 or f[1] not in ("on", "off"):
            continue
        t, key = int(f[0]), (int(f[2]), int(f[3]))
        if f[1] == "on":
            sounding.setdefault(key, []).append(t)
            continue
        ons = sounding.pop(key, [])
        if ons:
            zero = sum(1 for s in ons if s == t)  # started on this tick: never heard
            cut += zero
            if zero:
                shown.append((t,) + key)
            ended[key] = [t, len(ons) - 1, zero]
        elif ended.get(key) and ended[key][1] > 0:
            e = ended[key]
            e[1] -= 1
            if e[2] > 0:
                e[2] -= 1
            elif t != e[0]:
                cut += 1
                shown.append((e[0],) + key)
    if cut:
        fail(f"{cut} notes silenced by another's release (tick, channel, pitch: {shown[:3]})")
    print("ok: no note silenced by another's release")


def file_notes(path, skip=()):
    m = mido.MidiFile(path)
    now, notes, on = 0.0, [], {}
    for e in m:
        now += e.time
        if e.type not in ("note_on", "note_off") or e.channel + 1 in skip:
            continue
        key = (e.channel, e.note)
        if e.type == "note_on" and e.velocity > 0:
            on.setdefault(key, []).append(now)
        elif on.get(key):
            notes.append((on[key].pop(0), now, e.note))
    return notes


def check_outer(midi, trace, skip):
    notes = file_notes(midi, skip)
    lines = {"highest": [], "lowest": []}
    for s, e, p in notes:
        here = [q for s2, e2, q in notes if s2 <= s < e2 or s2 == s]
        if p == max(here):
            lines["highest"].append((s, p))
        if p == min(here):
            lines["lowest"].append((s, p))
    got = [((t - 1) * TICK, p) for t, c, p, v in trace_ons(trace)]
    said = []
    for name, want in lines.items():
        found = sum(1 for w in want if any(p == w[1] and abs(t - w[0]) <= TICK + 1e-9 for t, p in got))
        share = found / len(want) if want else 1
        said.append(f"{name} line {found} of {len(want)} ({share:.0%})")
        if share < 0.85:
            fail(f"{name} line: only {found} of its {len(want)} onsets played within a tick")
    print("ok: " + ", ".join(said))


def quarter_ons(path):
    m = mido.MidiFile(path)
    ons = []
    for t in m.tracks:
        now = 0
        for e in t:
            now += e.time
            if e.type == "note_on" and e.velocity > 0:
                ons.append((now * 8 / m.ticks_per_beat, e.note))
    return sorted(ons)


def check_same(a, b):
    x, y = quarter_ons(a), quarter_ons(b)
    if x != y:
        d = [n for n in x if n not in y][:5], [n for n in y if n not in x][:5]
        fail(f"{len(x)} and {len(y)} notes; differences {d}")
    print(f"ok: the same {len(x)} notes on the same onsets")


def check_within(a, b, track, until):
    m = mido.MidiFile(b)
    now, theirs = 0, set()
    for e in m.tracks[track]:
        now += e.time
        if e.type == "note_on" and e.velocity > 0:
            theirs.add((now * 8 / m.ticks_per_beat, e.note))
    ours = [n for n in quarter_ons(a) if until is None or n[0] < until]
    off = [n for n in ours if not any(p == n[1] and -1e-6 <= t - n[0] <= 2 + 1e-6 for t, p in theirs)]
    if off:
        fail(f"{len(off)} of {len(ours)} notes not in track {track} of the other on that onset and pitch "
             f"(e.g. {off[:4]})")
    print(f"ok: all {len(ours)} notes on the other's pitches and onsets")


def timed_ons(path):
    """(seconds, pitch, channel, seconds of a 16th there) of every note-on."""
    now, tempo, ons = 0.0, 500000, []
    for e in mido.MidiFile(path):
        now += e.time
        if e.type == "set_tempo":
            tempo = e.tempo
        elif e.type == "note_on" and e.velocity > 0:
            ons.append((now, e.note, e.channel, tempo / 4e6))
    return ons


def check_score(ours, theirs, exact):
    a = timed_ons(ours)
    b = [x for x in timed_ons(theirs) if x[2] != 9]
    by_pitch = {}
    for x in b:
        by_pitch.setdefault(x[1], []).append(x)
    def late_ok(o, t):  # t's onset against o's: within a tick, or a swing later
        d = t[0] - o[0]
        return -TICK - 1e-9 <= d <= TICK + t[3] + 1e-9
    extra = [o for o in a if not any(late_ok(o, t) for t in by_pitch.get(o[1], []))]
    ours_by_pitch = {}
    for o in a:
        ours_by_pitch.setdefault(o[1], []).append(o)
    if exact:
        missing = [t for t in b if not any(abs(t[0] - o[0]) <= TICK + 1e-9 for o in ours_by_pitch.get(t[1], []))]
        extra = [o for o in a if not any(abs(t[0] - o[0]) <= TICK + 1e-9 for t in by_pitch.get(o[1], []))]
    else:
        missing = [t for t in b if not any(late_ok(o, t) for o in ours_by_pitch.get(t[1], []))]
    if (exact and extra) or len(extra) > 0.02 * len(a):
        fail(f"{len(extra)} of {len(a)} notes played are not in MuseScore's MIDI (e.g. "
             f"{[(round(o[0], 3), o[1]) for o in extra[:3]]})")
    if (exact and missing) or len(missing) > 0.1 * len(b):
        fail(f"{len(missing)} of {len(b)} notes of MuseScore's MIDI are not played (e.g. "
             f"{[(round(t[0], 3), t[1]) for t in missing[:3]]})")
    print(f"ok: {len(a) - len(extra)} of {len(a)} notes played are MuseScore's, {len(b) - len(missing)} of its "
          f"{len(b)} played"
          + (" (within one tick)" if exact else ""))


def make_type0(out):
    def vlq(v):
        b = [v & 0x7F]
        while v > 0x7F:
            v >>= 7
            b.insert(0, 0x80 | (v & 0x7F))
        return bytes(b)
    ev = bytearray()
    ev += vlq(0) + bytes([0xFF, 0x51, 3]) + (500000).to_bytes(3, "big")
    ev += vlq(0) + bytes([0xF0, 3, 0x7E, 0x7F, 0xF7])
    ev += vlq(0) + bytes([0xC0, 73])
    ev += vlq(0) + bytes([0x90, 60, 100])          # quarter at 120: 0.0 s
    ev += vlq(480) + bytes([60, 0])                 # running status, velocity 0 ends it
    ev += vlq(0) + bytes([64, 90])                  # 0.5 s
    ev += vlq(480) + bytes([0xFF, 0x51, 3]) + (1000000).to_bytes(3, "big")
    ev += vlq(0) + bytes([0x80, 64, 0])
    ev += vlq(0) + bytes([0x90, 67, 80])           # 1.0 s, then a quarter at 60
    ev += vlq(480) + bytes([0x80, 67, 0])
    ev += vlq(0) + bytes([0x90, 72, 80])           # 2.0 s
    ev += vlq(240) + bytes([0x80, 72, 0])
    ev += vlq(0) + bytes([0xFF, 0x2F, 0])
    data = b"MThd" + (6).to_bytes(4, "big") + bytes([0, 0, 0, 1, 1, 0xE0])
    data += b"MTrk" + len(ev).to_bytes(4, "big") + bytes(ev)
    open(out, "wb").write(data)


def main():
    a = sys.argv[1:]
    if a[0] == "render":
        check_render(a[1], a[2])
    elif a[0] == "import":
        transpose, skip, rest = 0, [], a[3:]
        while rest:
            if rest[0] == "--transpose":
                transpose = int(rest[1])
            elif rest[0] == "--skip-channel":
                skip.append(int(rest[1]))
            rest = rest[2:]
        check_import(a[1], a[2], transpose, skip)
    elif a[0] == "same":
        check_same(a[1], a[2])
    elif a[0] == "outer":
        skip = [int(v) for k, v in zip(a[3::2], a[4::2]) if k == "--skip-channel"]
        check_outer(a[1], a[2], skip)
    elif a[0] == "within":
        check_within(a[1], a[2], int(a[3]), float(a[4]) if len(a) > 4 else None)
    elif a[0] == "silenced":
        check_silenced(a[1])
    elif a[0] == "score":
        check_score(a[1], a[2], "--exact" in a[3:])
    elif a[0] == "make-type0":
        make_type0(a[1])


main()
