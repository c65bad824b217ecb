#!/usr/bin/env python3
"""Writes the bundled songs as .SYP files.

  make_songs.py demo OUT.syp         the demo song (assets/demo.syp)
  make_songs.py long OUT.syp [SEC]   a six-track song of about SEC seconds
                                     (default 300) for the benchmarks

A song file is "LVS", 81 zero bytes, then the body: a track table of 6-byte
entries (stream offset from the table start, channel, volume; little-endian),
a zero entry when fewer than six, then each stream: chords of pitch bytes,
1 (CHORD_END), a duration in ticks (1..127), and 2 (STREAM_END) at the end.
A tick is 65536/1193182 s; a quarter note here is 8 ticks.
"""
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
    """tracks: list of (channel, volume, chords)."""
    assert 1 <= len(tracks) <= 6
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
    return song([(FLUTE, 255, lead), (STRINGS, 232, strings), (BASS, 250, bass), (HARP, 222, harp)])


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
    return song([(LEAD, 255, lead), (BRASS, 230, counter), (STRINGS, 230, strings),
                 (BASS, 250, bass), (HARP, 220, arp), (PAD, 220, pad)])


def main(argv):
    if len(argv) < 3 or argv[1] not in ("demo", "long"):
        sys.stderr.write(__doc__)
        return 2
    data = demo() if argv[1] == "demo" else long_song(float(argv[3]) if len(argv) > 3 else 300)
    with open(argv[2], "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
