#!/usr/bin/env python3
"""Reads VGM, DOSBox Raw OPL 2.0 and IMF (type 1) files into their register
writes, independently of the writers, and compares two of them.

  regs_check.py read FILE [RATE]       one line: writes, length, tag
  regs_check.py same A B TOLERANCE_MS  the same writes in the same order, each
                                       within TOLERANCE_MS of the other's time
  regs_check.py passes VGM END_TICK    the looping VGM's loop holds whole passes
                                       of the song (which ends on END_TICK
                                       without repeat), and no voice is keyed
                                       at its end
An IMF file's rate is 560 Hz unless RATE is given (700 for .wlf)."""
import struct
import sys


def bad(msg):
    print("bad file: " + msg)
    sys.exit(1)


def read_vgm(d):
    u32 = lambda at: struct.unpack_from("<I", d, at)[0]
    at, now, writes = 0x34 + u32(0x34), 0, []
    while at < len(d):
        c = d[at]
        if c == 0x66:
            return writes, now / 44100.0, {}
        if c == 0x5A:
            writes.append((now / 44100.0, d[at + 1], d[at + 2]))
            at += 3
        elif c == 0x61:
            now += struct.unpack_from("<H", d, at + 1)[0]
            at += 3
        elif 0x70 <= c <= 0x7F:
            now += c - 0x6F
            at += 1
        else:
            bad("VGM command %02x" % c)
    bad("VGM without its end")


def read_dro(d):
    if d[:8] != b"DBRAWOPL" or struct.unpack_from("<HH", d, 8) != (2, 0):
        bad("no DOSBox Raw OPL 2.0 header")
    pairs, length_ms = struct.unpack_from("<II", d, 12)
    hardware, fmt, comp, short, long_, nmap = d[20:26]
    if (hardware, fmt, comp) != (0, 0, 0):
        bad("not an interleaved, uncompressed OPL2 file")
    codes = d[26:26 + nmap]
    data = d[26 + nmap:26 + nmap + 2 * pairs]
    if len(data) != 2 * pairs:
        bad("%d pairs announced, %d there" % (pairs, len(data) // 2))
    now, writes = 0, []
    for i in range(0, len(data), 2):
        c, v = data[i], data[i + 1]
        if c == short:
            now += v + 1
        elif c == long_:
            now += (v + 1) << 8
        elif c < nmap:
            writes.append((now / 1000.0, codes[c], v))
        else:
            bad("code %d beyond the map of %d" % (c, nmap))
    if now != length_ms:
        bad("delays add up to %d ms, the header says %d" % (now, length_ms))
    tag = d[26 + nmap + 2 * pairs:]
    info = {}
    if tag[:3] == b"\xff\xff\x1a":
        fields = tag[3:].split(b"\0")
        info["title"] = fields[0].decode("latin-1")
        if len(fields) > 1 and fields[1][:1] == b"\x1c":
            info["desc"] = fields[1][1:].decode("latin-1")
    return writes, now / 1000.0, info


def read_imf(d, rate):
    size = struct.unpack_from("<H", d, 0)[0]
    if size == 0 or size % 4 or size + 2 > len(d):
        bad("type 1 length word %d for %d bytes" % (size, len(d)))
    now, writes = 0, []
    for at in range(2, 2 + size, 4):
        reg, val, wait = struct.unpack_from("<BBH", d, at)
        if reg:
            writes.append((now / rate, reg, val))
        now += wait
    tag = d[2 + size:]
    info = {}
    if tag[:1] == b"\x1a":
        fields = tag[1:].split(b"\0")
        info["title"] = fields[0].decode("latin-1")
        info["program"] = tag[-9:].rstrip(b"\0").decode("latin-1")
    return writes, now / float(rate), info


def read(path, rate=None):
    d = open(path, "rb").read()
    if d[:4] == b"Vgm ":
        return read_vgm(d)
    if d[:8] == b"DBRAWOPL":
        return read_dro(d)
    return read_imf(d, rate or (700 if path.endswith(".wlf") else 560))


def main():
    if sys.argv[1] == "read":
        writes, length, info = read(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else None)
        print("writes=%d length=%.3f %s" % (len(writes), length, info))
        return 0
    if sys.argv[1] == "passes":
        # The pass: the song once through, from its first tick (the loop
        # point of a repeating file) to the tick on which it ends.
        tick = 65536 / 1193182.0
        pass_s = (int(sys.argv[3]) - 1) * tick
        d = open(sys.argv[2], "rb").read()
        writes, length, _ = read_vgm(d)
        loop_rel = struct.unpack_from("<I", d, 0x1C)[0]
        loop_len = struct.unpack_from("<I", d, 0x20)[0] / 44100.0
        if not loop_rel:
            print("no loop point")
            return 1
        keyed = {}
        for _, reg, val in writes:
            if 0xB0 <= reg <= 0xB8:
                keyed[reg] = bool(val & 0x20)
        on = sorted("%X" % r for r, k in keyed.items() if k)
        n = loop_len / pass_s
        # (the loop point stands at the middle of tick 1's writes: within 1 ms)
        whole = abs(n - round(n)) * pass_s < 0.002 and round(n) >= 1
        print("loop %.3f s: %.4f passes of %.3f s; keyed at the end: %s" % (loop_len, n, pass_s, " ".join(on) or "none"))
        return 0 if not on and whole else 1
    if sys.argv[1] == "same":
        a, _, _ = read(sys.argv[2])
        b, _, _ = read(sys.argv[3])
        tol = float(sys.argv[4]) / 1000.0
        # Register 0 does nothing: a file may write it as padding.
        a = [w for w in a if w[1] != 0]
        b = [w for w in b if w[1] != 0]
        if len(a) != len(b):
            print("differ: %d writes against %d" % (len(a), len(b)))
            return 1
        worst = 0.0
        for i, (x, y) in enumerate(zip(a, b)):
            if x[1:] != y[1:]:
                print("differ: write %d is %02x=%02x against %02x=%02x" % (i, x[1], x[2], y[1], y[2]))
                return 1
            worst = max(worst, abs(x[0] - y[0]))
        print("same %d writes, at most %.2f ms apart" % (len(a), worst * 1000))
        return 0 if worst <= tol else 1
    return 2


if __name__ == "__main__":
    sys.exit(main())
