"""Whether one MIDI file plays another's notes, as MuseScore played them.

  played_check.py OURS THEIRS TRACK STRUCK

Every note of THEIRS' track TRACK starts in OURS on its pitch (OURS may be
early by up to a 16th: MuseScore swings and humanizes its onsets), and every
note of OURS starts on a note of THEIRS, but for the ones THEIRS holds over
that onset or end their tie there (a tied note OURS strikes again, where
MuseScore holds it, or leaves the tied-into note silent when the tie's start
was not played just before): those fall on exactly STRUCK onsets. Times in
32nds.
"""
import sys

import mido


def notes(path, track=None):
    m = mido.MidiFile(path)
    out = []
    for i, t in enumerate(m.tracks):
        if track is not None and i != track:
            continue
        now, on = 0, {}
        for e in t:
            now += e.time
            if e.type == "note_on" and e.velocity > 0:
                on.setdefault((e.channel, e.note), []).append(now)
            elif e.type in ("note_on", "note_off") and on.get((e.channel, e.note)):
                start = on[(e.channel, e.note)].pop(0)
                out.append((start * 8 / m.ticks_per_beat, now * 8 / m.ticks_per_beat, e.note))
    return sorted(out)


def main():
    ours, theirs = notes(sys.argv[1]), notes(sys.argv[2], int(sys.argv[3]))
    struck_want = int(sys.argv[4])
    eps = 1e-6

    def near(t, p, pool):
        return any(q == p and -eps <= s - t <= 2 + eps for s, _, q in pool)

    missing = [(s, p) for s, _, p in theirs if not any(q == p and -eps <= s - t <= 2 + eps for t, _, q in ours)]
    extra = [(t, p) for t, _, p in ours if not near(t, p, theirs)]
    held = [(t, p) for t, p in extra if any(q == p and s < t - eps and e > t - 2 - eps for s, e, q in theirs)]
    bad = [n for n in extra if n not in held]
    problems = []
    if missing:
        problems.append(f"{len(missing)} of their {len(theirs)} notes not played (e.g. {missing[:4]})")
    if bad:
        problems.append(f"{len(bad)} notes of ours on no note of theirs (e.g. {bad[:4]})")
    struck = sorted({t for t, _ in held})
    if len(struck) != struck_want:
        problems.append(f"notes struck again on {len(struck)} onsets {struck[:8]}, not {struck_want}")
    if problems:
        print("FAIL: " + "; ".join(problems))
        sys.exit(1)
    print(f"ok: their {len(theirs)} notes all played, ours on theirs but for {len(held)} held notes struck again "
          f"on {len(struck)} onsets {struck}")


if __name__ == "__main__":
    main()
