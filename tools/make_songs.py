#!/usr/bin/env python3
"""Writes the bundled songs as .SYP files.

  make_songs.py demo OUT.syp         the demo song (assets/demo.syp)
  make_songs.py long OUT.syp [SEC]   a six-track song of about SEC seconds
                                     (default 300) for the benchmarks
  make_songs.py all DIR              every bundled song and the example score
                                     into DIR (assets/ in the source tree)

A song file is "LVS", 81 zero bytes, then the body: a track table of 6-byte
entries (stream offset from the table start, channel, volume; little-endian),
a zero entry when fewer than six, then each stream: chords of pitch bytes,
1 (CHORD_END), a duration in ticks (1..127), and 2 (STREAM_END) at the end.
A tick is 65536/1193182 s; a quarter note here is 8 ticks.
"""
import os
import struct
import sys

CHORD_END, STREAM_END = 1, 2
Q, E, H, W = 8, 4, 16, 32  # quarter, eighth, half, whole in ticks


def stream(chords):
    out = bytearray()
    for pitches, ticks in chords:
        while ticks > 0:  # split anything longer than a duration byte holds
            step = min(ticks, 127)
            out += bytes(pitches) + bytes([CHORD_END, step])
            ticks -= step
    out.append(STREAM_END)
    return bytes(out)


def song(tracks):
    """tracks: list of (channel, volume, chords). A volume is the MIDI
    velocity at full global volume (0..127): every step the global volume
    goes down takes one off it, down to silence, so a higher one would wrap
    in the driver's seven bits and play loud again at a lower setting."""
    assert 1 <= len(tracks) <= 6
    assert all(0 <= v <= 127 for _, v, _ in tracks)
    entries = len(tracks) + (1 if len(tracks) < 6 else 0)
    table = bytearray(entries * 6)
    body = bytearray()
    offset = len(table)
    for i, (channel, volume, chords) in enumerate(tracks):
        s = stream(chords)
        struct.pack_into("<HHh", table, i * 6, offset + len(body), channel, volume)
        body += s
    data = bytes(table) + bytes(body)
    assert len(data) <= 60000
    return b"LVS" + bytes(81) + data


# Instruments of the bank by channel.
FLUTE, STRINGS, BASS, HARP, EPIANO, BRASS, PAD, LEAD = 5, 3, 7, 13, 1, 4, 12, 11

CHORDS = {  # voicing, bass root
    "C": ((60, 64, 67), 36), "Am": ((57, 60, 64), 45), "F": ((57, 60, 65), 41),
    "G": ((55, 59, 62), 43), "Dm": ((57, 62, 65), 38), "Em": ((55, 59, 64), 40),
}


def demo():
    bars = ["C", "Am", "F", "G", "C", "Am", "Dm G", "C",
            "F", "G", "Em", "Am", "F", "G", "C", "C"]
    melody = [
        (76, Q), (79, Q), (84, H),
        (83, Q), (81, Q), (76, H),
        (77, Q), (81, Q), (84, Q), (81, Q),
        (83, Q + E), (81, E), (79, H),
        (76, Q), (79, Q), (84, Q), (88, Q),
        (86, Q), (84, E), (83, E), (81, H),
        (77, Q), (81, Q), (79, Q), (83, Q),
        (84, W),
        (81, Q), (84, Q), (89, H),
        (86, Q), (83, Q), (79, H),
        (79, Q), (83, Q), (88, Q), (86, Q),
        (84, Q + E), (83, E), (81, H),
        (81, E), (84, E), (89, Q), (88, Q), (86, Q),
        (83, Q), (86, Q), (91, H),
        (88, Q), (86, Q), (84, Q), (79, Q),
        (84, W - Q), ((), Q),
    ]
    lead = [((p,) if p != () else (), t) for p, t in melody]
    strings, bass, harp = [], [], []
    for bar in bars:
        names = bar.split()
        span = W // len(names)
        for name in names:
            voicing, root = CHORDS[name]
            # Two string voices (third and fifth) leave the chip room for a
            # chord change: old notes still ring while the new ones start.
            strings.append((voicing[1:], span))
            if span == W:
                bass += [((root,), Q + E), ((root,), E), ((root + 7,), Q), ((root + 12,), Q)]
            else:
                bass += [((root,), Q), ((root + 7,), Q)]
            tones = list(voicing) + [voicing[0] + 12]
            pattern = tones + tones[-2:0:-1]
            for k in range(span // E):
                harp.append(((pattern[k % len(pattern)] + 12,), E))
    total = sum(t for _, t in lead)
    assert total == sum(t for _, t in strings) == sum(t for _, t in bass) == sum(t for _, t in harp) == 16 * W
    return song([(FLUTE, 127, lead), (STRINGS, 104, strings), (BASS, 122, bass), (HARP, 94, harp)])


def long_song(seconds):
    """Six tracks that keep every voice busy, long enough for `seconds`."""
    ticks_needed = int(seconds * 1193182 / 65536) + 1
    progression = ["C", "Am", "F", "G", "Dm", "Em", "F", "G"]
    lead, counter, strings, bass, arp, pad = [], [], [], [], [], []
    t, bar = 0, 0
    scale = [72, 74, 76, 77, 79, 81, 83, 84]
    while t < ticks_needed:
        voicing, root = CHORDS[progression[bar % len(progression)]]
        for k in range(4):
            lead.append(((scale[(bar * 3 + k * 2) % 8],), Q))
            counter.append(((scale[(bar * 5 + k) % 8] - 12,), Q))
        strings.append((voicing, W))
        pad.append(((voicing[0] - 12, voicing[2] - 12), H))
        pad.append(((voicing[1] - 12, voicing[0]), H))
        bass += [((root,), Q), ((root + 12,), Q), ((root + 7,), Q), ((root,), Q)]
        for k in range(8):
            arp.append(((voicing[k % 3] + 12,), E))
        t += W
        bar += 1
    return song([(LEAD, 127, lead), (BRASS, 102, counter), (STRINGS, 102, strings),
                 (BASS, 122, bass), (HARP, 92, arp), (PAD, 92, pad)])


# Songs written as note source. A voice is a string of tokens:
#   NOTE[:DUR]    c4 is middle C (MIDI 60); f#4, bb3 with sharps and flats
#   A+B+C[:DUR]   a chord
#   r[:DUR]       a rest
#   |             a bar line: the bar must hold exactly the song's bar length
# DUR is w h q e s (whole to sixteenth, from the song's quarter in ticks),
# with a trailing . for dotted, or a number of ticks; it carries over.
STEPS = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}


def pitch(name):
    acc, rest = 0, name[1:]
    while rest and rest[0] in "#b":
        acc += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    p = 12 * (int(rest) + 1) + STEPS[name[0]] + acc
    assert 11 <= p <= 127, name
    return p


def duration(dur, q):
    if dur.isdigit():
        return int(dur)
    base = {"w": 4 * q, "h": 2 * q, "q": q, "e": q // 2, "s": q // 4}[dur.rstrip(".")]
    return base * 3 // 2 if dur.endswith(".") else base


def voice(src, q, bar):
    out, ticks, in_bar, n = [], q, 0, 1
    for tok in src.split():
        if tok == "|":
            assert in_bar == bar, f"bar {n} holds {in_bar} ticks, not {bar}: {src[:40]}..."
            in_bar, n = 0, n + 1
            continue
        name, _, dur = tok.partition(":")
        if dur:
            ticks = duration(dur, q)
        pitches = () if name == "r" else tuple(pitch(x) for x in name.split("+"))
        out.append((pitches, ticks))
        in_bar += ticks
    assert in_bar in (0, bar), f"last bar holds {in_bar} ticks"
    return out


def arpeggio(chords, q, pattern=(0, 1, 2, 3, 2, 1, 0, 1), up=12):
    """Eighth-note broken chords: chords is [(tones, bars)], tones low to high."""
    out = []
    for tones, bars in chords:
        ext = [p + up for p in tones] + [tones[0] + up + 12]
        for k in range(bars * 8):
            out.append(((ext[pattern[k % len(pattern)] % len(ext)],), q // 2))
    return out


def title_song():
    """The title program's song: a fanfare in D major, about 88 s, that ends.
    Brass states the theme, the flute answers, both return together; strings,
    bass, harp and a glockenspiel underneath. At most seven notes sound at
    once, so a change never takes a voice whose release still rings."""
    q, bar = 12, 48
    brass = voice("""
        r:w | r:w | r:w | r:w |
        a4:q. f#4:e a4:q d5:q | c#5:q b4:q f#4:h | g4:q. a4:e b4:q d5:q | e5:q. d5:e c#5:h |
        d5:q. a4:e f#5:q e5:q | c#5:q e5:q a5:h | g5:q f#5:e e5:e e5:q. c#5:e | d5:h. r:q |
        r:w | r:w | r:w | r:w | r:w | r:w | r:w | r:w |
        a4:q. f#4:e a4:q d5:q | c#5:q b4:q f#4:h | g4:q. a4:e b4:q d5:q | e5:q. d5:e c#5:h |
        d5:q. a4:e f#5:q e5:q | c#5:q e5:q a5:h | g5:q f#5:e e5:e e5:q. c#5:e | d5:h. r:q |
        g4:q b4:q d5:q g5:q | a4:q c#5:q e5:q a5:q | f#5:h a5:h | d5:w | d5:w |
    """, q, bar)
    flute = voice("""
        r:w | r:w | r:w | r:w |
        r:w | r:w | r:w | r:w | r:w | r:w | r:w | r:w |
        b5:q a5:q g5:q d5:q | f#5:h. a5:q | g5:q. f#5:e e5:q b4:q | c#5:h e5:h |
        d5:q e5:q g5:q b5:q | a5:q. f#5:e d5:h | e5:q g#5:q b5:q d6:q | c#6:h a5:h |
        r:w | r:w | r:w | r:w |
        f#5:q. d5:e f#5:q a5:q | d5:q f#5:q b5:h | b5:q. c#6:e d6:q b5:q | a5:h e5:h |
        r:w | r:w | r:w | r:w | d6:w |
    """, q, bar)
    # Harmony, a chord a bar (two names split the bar).
    plan = ("D G D A "
            "D Bm G A D F#m G/A D "
            "G D Em A G D E A "
            "D Bm G A D F#m G/A D "
            "G A D D D").split()
    chords = {
        "D": ((62, 66, 69), 38), "G": ((62, 67, 71), 43), "A": ((61, 64, 69), 45),
        "Bm": ((62, 66, 71), 47), "F#m": ((61, 66, 69), 42), "Em": ((59, 64, 67), 40),
        "E": ((59, 64, 68), 40),
    }
    strings, bass, harp, glock = [], [], [], []
    for i, name in enumerate(plan):
        parts = name.split("/")
        span = bar // len(parts)
        for part in parts:
            tones, root = chords[part]
            strings.append((tones[1:], span))  # two voices: third and fifth
            last = i == len(plan) - 1
            if last:
                bass.append(((root,), span))
            elif span == bar:
                bass += [((root,), q + q // 2), ((root,), q // 2), ((root + 7,), q), ((root + 12,), q)]
            else:
                bass += [((root,), q), ((root + 7,), q)]
            in_theme = 4 <= i < 12 or 20 <= i < 28
            if last or in_theme:
                harp.append(((), span))
            else:
                harp += arpeggio([(tones, 1)], q)[: span // (q // 2)]
            if i < 4 or i >= 28:
                glock += [((tones[2] + 12,), q), ((), span - q)] if i % 2 == 0 else [((), span)]
            else:
                glock.append(((), span))
    total = sum(t for _, t in brass)
    for part in (flute, strings, bass, harp, glock):
        assert sum(t for _, t in part) == total
    return song([(BRASS, 122, brass), (FLUTE, 118, flute), (STRINGS, 98, strings),
                 (BASS, 108, bass), (HARP, 90, harp), (GLOCK, 82, glock)])


GLOCK, PIANO, PIZZ, CLARINET, ORGAN, MARIMBA, GUITAR = 10, 0, 15, 6, 2, 9, 8


def waltz():
    """A music-box waltz in A minor with a C major middle: piano melody,
    pizzicato chords on beats two and three, bass on one, and a clarinet
    line in the second half. 32 bars of 3/4, about 42 s."""
    q, bar = 8, 24
    melody = voice("""
        e5:q a5:q c6:q | b5:h a5:q | f5:q a5:q d6:q | c6:h b5:q |
        g#5:q b5:q e6:q | d6:q c6:q b5:q | c6:q b5:q a5:q | g#5:h. |
        e5:q a5:q c6:q | e6:h d6:q | d6:q c6:q a5:q | c6:h a5:q |
        b5:q g#5:q e5:q | b5:h g#5:q | a5:h. | a5:q r:h |
        g5:q c6:q e6:q | d6:h c6:q | b5:q d6:q g6:q | f6:h d6:q |
        a5:q c6:q f6:q | e6:q d6:q c6:q | b5:q c6:q d6:q | e6:h. |
        e5:q a5:q c6:q | b5:h a5:q | f5:q a5:q d6:q | c6:q b5:q g#5:q |
        a5:q e5:q c5:q | b4:q e5:q g#5:q | a5:h. | a5:q r:h |
    """, q, bar)
    clarinet = voice("r:h. | " * 16 + """
        e5:h. | c5:h. | d5:h. | b4:h. | c5:h. | a4:h. | d5:h. | g#4:h. |
        c5:h. | e5:h. | f5:h. | e5:h. | c5:h. | d5:h. | c5:h. | c5:q r:h |
    """, q, bar)
    plan = ("Am Am Dm Dm E E Am E Am Am Dm F E E Am Am "
            "C C G G F F G E Am Am Dm E Am E Am Am").split()
    chords = {"Am": ((60, 64), 45, 52), "Dm": ((62, 65), 38, 45), "E": ((62, 68), 40, 47),
              "F": ((60, 65), 41, 48), "C": ((60, 64), 36, 43), "G": ((62, 67), 43, 50)}
    pizz, bass = [], []
    for i, name in enumerate(plan):
        tones, root, fifth = chords[name]
        if i == len(plan) - 1:
            pizz += [((), q), (tones, q), ((), q)]
            bass += [((root,), bar)]
            continue
        pizz += [((), q), (tones, q), (tones, q)]
        bass += [(((root if i % 2 == 0 or plan[i - 1] != name else fifth),), q), ((), 2 * q)]
    for part in (clarinet, pizz, bass):
        assert sum(t for _, t in part) == sum(t for _, t in melody)
    return song([(PIANO, 124, melody), (PIZZ, 84, pizz), (BASS, 100, bass), (CLARINET, 94, clarinet)])


def boogie():
    """A boogie-woogie in C: two choruses of the twelve-bar blues with a
    walking bass in swung eighths, organ stabs on the off-beats, a clarinet
    tune and marimba fills. 24 bars, about 48 s."""
    q, bar = 9, 36  # a swung pair of eighths is 6 + 3 ticks
    lead = voice("""
        c5:6 eb5:3 e5:6 g5:3 c6:q r:q | bb5:6 g5:3 bb5:6 g5:3 e5:q r:q |
        c5:6 eb5:3 e5:6 g5:3 a5:6 g5:3 e5:6 c5:3 | eb5:6 e5:3 c5:h r:q |
        f5:6 a5:3 c6:6 a5:3 eb6:q c6:q | a5:6 f5:3 eb5:6 c5:3 f5:h |
        g5:6 e5:3 c5:6 e5:3 g5:q bb5:q | c6:h r:h |
        d6:6 b5:3 g5:6 f5:3 d5:q g5:q | c6:6 a5:3 f5:6 eb5:3 c5:q r:q |
        e5:6 g5:3 c6:6 g5:3 e5:6 c5:3 eb5:6 e5:3 | d5:6 g5:3 b5:6 d6:3 g5:h |
        g5:h e5:6 g5:3 bb5:6 c6:3 | c6:h. r:q |
        bb5:6 g5:3 e5:6 g5:3 bb5:6 g5:3 e5:6 c5:3 | e5:w |
        f5:6 a5:3 c6:6 eb6:3 f6:h | eb6:6 c6:3 a5:6 f5:3 eb5:q r:q |
        g5:6 bb5:3 c6:6 bb5:3 g5:6 e5:3 c5:q | r:w |
        d6:h b5:q g5:q | a5:q c6:q eb6:q c6:q |
        e5:6 g5:3 c6:6 e6:3 g6:q e6:q | c6:w |
    """, q, bar)
    fills = voice("""
        r:w | r:w | r:w | r:h g4:6 bb4:3 c5:6 eb5:3 | r:w | r:h c5:6 eb5:3 f5:6 a5:3 |
        r:w | r:h g4:6 a4:3 bb4:6 b4:3 | r:w | r:w | r:w | r:h d5:6 f5:3 g5:6 b5:3 |
        r:w | r:w | r:w | r:w | r:w | r:w |
        r:w | c5:6 eb5:3 e5:6 g5:3 a5:6 c6:3 g5:6 e5:3 | r:w | r:w | r:w | c5:q r:h. |
    """, q, bar)
    plan = "C C C C F F C C G F C G C C C C F F C C G F C C".split()
    stabs = {"C": (64, 67, 70), "F": (63, 65, 69), "G": (65, 67, 71)}
    roots = {"C": 36, "F": 41, "G": 43}
    bass, organ = [], []
    for i, name in enumerate(plan):
        r = roots[name]
        if i == len(plan) - 1:
            bass += [((r,), bar)]
            organ += [((), q), (stabs[name], 27)]
            continue
        for k, step in enumerate((0, 4, 7, 9, 10, 9, 7, 4)):
            bass.append(((r + step,), 6 if k % 2 == 0 else 3))
        organ += [((), q), (stabs[name], 6), ((), 3), ((), q), (stabs[name], 6), ((), 3)]
    for part in (fills, bass, organ):
        assert sum(t for _, t in part) == sum(t for _, t in lead)
    return song([(CLARINET, 122, lead), (BASS, 94, bass), (ORGAN, 86, organ), (MARIMBA, 86, fills)])



def nocturne():
    """A slow nocturne in F major: electric piano melody over nylon guitar
    arpeggios, a warm pad and a quiet bass. 16 bars of 4/4 at a quarter of
    16 ticks, about 57 s."""
    q, bar = 16, 64
    melody = voice("""
        c5:q a4:e c5:e f5:h | e5:q. d5:e a4:h | d5:q f5:q bb5:q. a5:e | g5:h. r:q |
        a5:q g5:e f5:e c5:h | e5:q. c5:e a4:h | d5:q f5:q e5:q g5:q | f5:w |
        a5:q. g5:e f5:q d5:q | bb5:q. a5:e g5:h | e5:q g5:q c6:q bb5:q | a5:h. r:q |
        d6:q. c6:e bb5:q f5:q | g5:q bb5:q d6:h | c6:q. bb5:e g5:q e5:q | f5:w |
    """, q, bar)
    plan = "F Dm Bb C F Am Bb/C F Dm Gm C F Bb Gm C F".split()
    chords = {"F": (53, 57, 60), "Dm": (50, 53, 57), "Bb": (46, 50, 53), "C": (48, 52, 55),
              "Am": (45, 48, 52), "Gm": (43, 46, 50)}
    roots = {"F": 41, "Dm": 38, "Bb": 34, "C": 36, "Am": 33, "Gm": 31}
    guitar, pad, bass = [], [], []
    for i, name in enumerate(plan):
        parts = name.split("/")
        span = bar // len(parts)
        for part in parts:
            tones = chords[part]
            if i == len(plan) - 1:
                guitar.append((tones + (tones[0] + 12,), span))
                bass.append(((roots[part],), span))
            else:
                guitar += arpeggio([(tones, 1)], q, up=0)[: span // (q // 2)]
                if span == bar:
                    bass += [((roots[part],), q * 3 // 2), ((roots[part],), q // 2), ((roots[part] + 7,), 2 * q)]
                else:
                    bass += [((roots[part],), span)]
            pad.append(((tones[1] + 12, tones[2] + 12), span))
    for part in (guitar, pad, bass):
        assert sum(t for _, t in part) == sum(t for _, t in melody)
    return song([(EPIANO, 124, melody), (GUITAR, 72, guitar), (PAD, 84, pad), (BASS, 102, bass)])


# The editor's score file (.lvx): the key table's entries 0..127 as 16-bit
# values, then the music buffer from 0 through its end marker: a one-entry
# track table (offset 36, channel 14, volume 255) and the stream, in which
# the editing marks stand as bytes of their own.
BAR_LINE, REPEAT_END, REPEAT_START = 4, 5, 6


def score(key_classes, src, q=8):
    """key_classes: {pitch class: +1 sharp or -1 flat}, by the white key the
    accidental alters, as the editor keeps its key (F, class 5, for F sharp:
    the black key 66 then reads as F with the key's sharp); src: note source
    (quarter = 8 ticks, as in the editor) where | is a bar line, |: and :|
    start and end a repeat."""
    key = [0] * 256
    for pc, v in key_classes.items():
        for p in range(256):
            if p % 12 == pc:
                key[p] = v
    stream = bytearray()
    ticks = q
    for tok in src.split():
        if tok in ("|", "|:", ":|"):
            stream.append({"|": BAR_LINE, "|:": REPEAT_START, ":|": REPEAT_END}[tok])
            continue
        name, _, dur = tok.partition(":")
        if dur:
            ticks = duration(dur, q)
        assert ticks in (1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48), tok  # the editor's values
        pitches = [] if name == "r" else [pitch(x) for x in name.split("+")]
        assert all(28 <= p <= 93 for p in pitches), tok  # the editor's range
        stream += bytes(pitches) + bytes([CHORD_END, ticks])
    stream.append(STREAM_END)
    table = bytearray(36)
    struct.pack_into("<HHh", table, 0, 36, 14, 255)
    return struct.pack("<128h", *key[:128]) + bytes(table) + bytes(stream)


def example_score():
    """A short piece in 3/4 in G major (F sharp in the key): chords,
    rests, dotted notes, bar lines and a repeated first half."""
    return score({5: +1}, """
        |: b4:q d5:e c5:e b4:e a4:e | g4:q. a4:e b4:q | c5:q e5:q d5:e c5:e | b4:h r:q |
           a4:q c5:e b4:e a4:e g4:e | f#4:q. g4:e a4:q | d4+f#4+a4:q e4:q f#4:q | g3+b3+d4+g4:h. :|
        d5:q b4:e c5:e d5:e e5:e | d5:q. b4:e g4:q | e5:q c5:q a4:q | d5:h r:q |
        c5:q. b4:e a4:q | b4:q g4:q e4:q | a4:q d4+f#4+a4+c5:h | g4+b4+d5:h. |
    """)


SONGS = {
    "title.syp": title_song,
    "demo.syp": demo,
    "waltz.syp": waltz,
    "boogie.syp": boogie,
    "nocturne.syp": nocturne,
    "example.lvx": example_score,
}


def main(argv):
    if len(argv) >= 3 and argv[1] == "all":
        os.makedirs(argv[2], exist_ok=True)
        for name, make in SONGS.items():
            with open(os.path.join(argv[2], name), "wb") as f:
                f.write(make())
        return 0
    if len(argv) < 3 or argv[1] not in ("demo", "long"):
        sys.stderr.write(__doc__)
        return 2
    data = demo() if argv[1] == "demo" else long_song(float(argv[3]) if len(argv) > 3 else 300)
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
