#!/usr/bin/env python3
"""Looks at 16-bit mono PCM for the end-to-end scripts.

  pcm.py tail RAW RATE MS           peak of the last MS ms, in dBFS, and the peak of it all
  pcm.py same RAW WAV               the capture (after SDL's leading silence)
                                    holds the render's samples, sample for sample,
                                    as far as both go; prints how far that is
"""
import math
import struct
import sys
import wave


def raw(path):
    with open(path, "rb") as f:
        data = f.read()
    n = len(data) // 2
    return struct.unpack("<%dh" % n, data[: 2 * n])


def wav(path):
    with wave.open(path) as w:
        n = w.getnframes()
        return struct.unpack("<%dh" % n, w.readframes(n))


def dbfs(peak):
    return 20 * math.log10(max(peak, 1) / 32768)


def first_sound(s):
    for i, x in enumerate(s):
        if x:
            return i
    return len(s)


def main():
    what = sys.argv[1]
    if what == "tail":
        s = raw(sys.argv[2])
        rate, ms = int(sys.argv[3]), int(sys.argv[4])
        n = rate * ms // 1000
        if len(s) < n:
            print("short %d" % len(s))
            return 1
        tail = max(abs(x) for x in s[-n:])
        print("%.1f %.1f %d" % (dbfs(tail), dbfs(max(abs(x) for x in s)), len(s)))
        return 0
    if what == "same":
        live, ours = raw(sys.argv[2]), wav(sys.argv[3])
        a, b = first_sound(live), first_sound(ours)
        if a == len(live) or b == len(ours) or a < b:
            print("no sound to line up (live %d, render %d)" % (a, b))
            return 1
        live = live[a - b:]
        n = min(len(live), len(ours))
        for i in range(n):
            if live[i] != ours[i]:
                print("differs from sample %d of %d" % (i, n))
                return 1
        print("%d samples equal" % n)
        return 0
    return 2


sys.exit(main())
