#!/usr/bin/env python3
"""A VGM reader of our own, from the format's published description, and a
timing judge for another player's rendering of it.

  vgm_check.py read FILE.vgm
      parses the header, every command and the GD3 tag; checks the offsets,
      that the waits add up to the header's total and that the loop point
      stands on a command; prints what it found, exit 1 on any fault
  vgm_check.py timing OURS.wav THEIRS.wav
      where the sound ends (the last sample above 50 dB below the peak) in THEIRS
      against OURS: within 0.1 %, else exit 1
"""
import struct
import sys
import wave

GD3_FIELDS = ("title", "title_jp", "game", "game_jp", "system", "system_jp", "author", "author_jp", "date",
              "creator", "notes")


def fault(msg):
    print("bad VGM: " + msg)
    sys.exit(1)


def read_vgm(path):
    d = open(path, "rb").read()
    if len(d) < 0x40 or d[:4] != b"Vgm ":
        fault("no 'Vgm ' ident")
    u32 = lambda at: struct.unpack_from("<I", d, at)[0]
    if u32(0x04) + 0x04 != len(d):
        fault("end-of-file offset %d for %d bytes" % (u32(0x04), len(d)))
    version = u32(0x08)
    if version < 0x151:
        fault("version %x: the YM3812 clock needs 1.51" % version)
    data = 0x34 + u32(0x34) if u32(0x34) else 0x40
    if data < 0x54 or data > len(d):
        fault("data offset %x" % data)
    info = {"version": version, "total": u32(0x18), "ym3812": u32(0x50) & 0x3FFFFFFF}
    if info["ym3812"] == 0:
        fault("no YM3812 clock")
    gd3 = 0x14 + u32(0x14) if u32(0x14) else 0
    loop = 0x1C + u32(0x1C) if u32(0x1C) else 0
    # Commands: every one this file may hold, with their lengths.
    at, now, starts, waits, writes = data, 0, {}, [], 0
    end = None
    while at < len(d):
        starts[at] = now
        c = d[at]
        if c == 0x66:
            end = at
            break
        if c == 0x5A:
            if at + 3 > len(d):
                fault("cut write at %x" % at)
            writes += 1
            at += 3
        elif c == 0x61:
            n = struct.unpack_from("<H", d, at + 1)[0]
            waits.append(n)
            now += n
            at += 3
        elif c in (0x62, 0x63):
            n = 735 if c == 0x62 else 882
            waits.append(n)
            now += n
            at += 1
        elif 0x70 <= c <= 0x7F:
            waits.append(c - 0x6F)
            now += c - 0x6F
            at += 1
        else:
            fault("command %02x at %x is none an OPL2 log holds" % (c, at))
    if end is None:
        fault("no end-of-data command")
    if now != info["total"]:
        fault("waits add up to %d, the header says %d" % (now, info["total"]))
    info.update(writes=writes, waits=len(waits), shortest=min(waits) if waits else 0)
    if loop:
        if loop not in starts:
            fault("loop offset %x is not on a command" % loop)
        if u32(0x20) != now - starts[loop]:
            fault("loop length %d, the loop holds %d" % (u32(0x20), now - starts[loop]))
        info["loop_at"] = starts[loop]
    if gd3:
        if gd3 < end + 1 or d[gd3:gd3 + 4] != b"Gd3 " or u32(gd3 + 4) != 0x100:
            fault("GD3 tag at %x" % gd3)
        size = u32(gd3 + 8)
        body = d[gd3 + 12:gd3 + 12 + size]
        if len(body) != size or gd3 + 12 + size != len(d):
            fault("GD3 length %d" % size)
        texts = body.decode("utf-16-le").split("\0")
        if len(texts) != len(GD3_FIELDS) + 1 or texts[-1] != "":
            fault("GD3 holds %d strings" % (len(texts) - 1))
        info["gd3"] = dict(zip(GD3_FIELDS, texts))
    return info


def mono(path):
    with wave.open(path) as w:
        n, ch, rate = w.getnframes(), w.getnchannels(), w.getframerate()
        s = struct.unpack("<%dh" % (n * ch), w.readframes(n))
    return (s if ch == 1 else s[::ch]), rate


def sound_end(s):
    """The last sample above 50 dB below the peak: players differ in level."""
    floor = max(abs(x) for x in s) * 10 ** (-50 / 20)
    for i in range(len(s) - 1, -1, -1):
        if abs(s[i]) >= floor:
            return i
    return 0


def timing(ours_path, theirs_path):
    ours, rate = mono(ours_path)
    theirs, rate2 = mono(theirs_path)
    if rate != rate2:
        print("rates differ: %d and %d" % (rate, rate2))
        return 1
    end_a, end_b = sound_end(ours) / rate, sound_end(theirs) / rate
    off = (end_b - end_a) / end_a
    ok = end_a > 0 and abs(off) <= 0.001
    print("end of sound %+.3f %% (%.3f s against our %.3f s)" % (off * 100, end_b, end_a))
    return 0 if ok else 1


def main():
    if sys.argv[1] == "read":
        info = read_vgm(sys.argv[2])
        print(" ".join("%s=%s" % (k, v) for k, v in info.items()))
        return 0
    if sys.argv[1] == "timing":
        return timing(sys.argv[2], sys.argv[3])
    return 2


sys.exit(main())
