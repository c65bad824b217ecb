#!/usr/bin/env python3
"""Writes a small song file for the end-to-end tests.

  song.py OUT [--body-size N] [--magic XYZ] TRACK...

TRACK is CH:VOL:CHORDS with CHORDS a comma list of PITCH[+PITCH...]/TICKS,
e.g. 0:200:60+64/4,62/4. --body-size pads the body with zeros to exactly N
bytes (after the streams, where nothing reads them).
"""
import argparse
import struct

ap = argparse.ArgumentParser()
ap.add_argument("out")
ap.add_argument("--body-size", type=int)
ap.add_argument("--magic", default="LVS")
ap.add_argument("tracks", nargs="*")
a = ap.parse_intermixed_args()

entries = len(a.tracks) + (1 if len(a.tracks) < 6 else 0)
table = bytearray(entries * 6)
streams = bytearray()
for i, t in enumerate(a.tracks):
    ch, vol, chords = t.split(":")
    struct.pack_into("<HHh", table, i * 6, len(table) + len(streams), int(ch), int(vol))
    for chord in chords.split(","):
        pitches, ticks = chord.split("/")
        streams += bytes(int(p) for p in pitches.split("+")) + bytes([1, int(ticks)])
    streams.append(2)
body = bytes(table) + bytes(streams)
if a.body_size is not None:
    assert a.body_size >= len(body), "body larger than --body-size"
    body += bytes(a.body_size - len(body))
with open(a.out, "wb") as f:
    f.write(a.magic.encode()[:3] + bytes(81) + body)
