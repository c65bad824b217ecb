#!/usr/bin/env python3
"""How often a note starts on a voice whose last note still rings, counted
from the key-on and key-off writes (B0h-B8h, bit 5) of a VGM file.

  voice_restarts.py FILE.vgm...
      one line per file: note-ons, restarts (a key-on on a voice keyed off
      less than 10 ms before while another voice had been silent for at
      least 100 ms) and their share in per cent
"""
import struct
import sys

RATE = 44100  # VGM sample clock
RECENT = RATE * 10 // 1000
SILENT = RATE * 100 // 1000


def key_events(path):
    """(time, channel, on) for every change of a channel's KEY-ON bit."""
    d = open(path, "rb").read()
    if d[:4] != b"Vgm ":
        sys.exit("%s: not a VGM file" % path)
    rel = struct.unpack_from("<I", d, 0x34)[0]
    at = 0x34 + rel if rel else 0x40
    now, keyed, out = 0, [False] * 9, []
    while at < len(d):
        c = d[at]
        if c == 0x66:
            break
        if c == 0x5A:
            reg, val = d[at + 1], d[at + 2]
            if 0xB0 <= reg <= 0xB8:
                ch, on = reg - 0xB0, bool(val & 0x20)
                if on != keyed[ch]:
                    keyed[ch] = on
                    out.append((now, ch, on))
            at += 3
        elif c == 0x61:
            now += struct.unpack_from("<H", d, at + 1)[0]
            at += 3
        elif c in (0x62, 0x63):
            now += 735 if c == 0x62 else 882
            at += 1
        elif 0x70 <= c <= 0x7F:
            now += c - 0x6F
            at += 1
        else:
            sys.exit("%s: command %02x at %x" % (path, c, at))
    return out


def count(path):
    released = [None] * 9  # time of the last key-off; None: never keyed
    keyed = [False] * 9
    ons = restarts = 0
    for t, ch, on in key_events(path):
        if not on:
            keyed[ch] = False
            released[ch] = t
            continue
        ons += 1
        recent = released[ch] is not None and t - released[ch] < RECENT
        idle = any(not keyed[o] and (released[o] is None or t - released[o] >= SILENT)
                   for o in range(9) if o != ch)
        if recent and idle:
            restarts += 1
        keyed[ch] = True
    return ons, restarts


def main():
    for path in sys.argv[1:]:
        ons, restarts = count(path)
        share = 100.0 * restarts / ons if ons else 0.0
        print("%s %d %d %.1f" % (path, ons, restarts, share))


if __name__ == "__main__":
    main()
