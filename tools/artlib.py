"""Drawing helpers and the graphics library's data formats, for make_art.py.

Pictures are lists of colour codes, 0xFE transparent. Everything is plain
Python and deterministic: coordinates are rounded before they decide a
pixel, so the same source gives the same bytes on any machine.
"""
import math
import struct

CLEAR = 0xFE
RUN = 0xFF


class Canvas:
    def __init__(self, w, h, fill=CLEAR):
        self.w, self.h = w, h
        self.px = [fill] * (w * h)

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.px[y * self.w + x]
        return CLEAR

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Fills x0..x1-1, y0..y1-1; c may be a function of (x, y)."""
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y * self.w + x] = c(x, y) if callable(c) else c

    def mask(self, m, x0, y0, c):
        """Paints the set cells of a Mask at (x0, y0); c may be a function
        of the canvas position."""
        for y in range(m.h):
            for x in range(m.w):
                if m.get(x, y):
                    self.set(x0 + x, y0 + y, c(x0 + x, y0 + y) if callable(c) else c)

    def blit(self, other, x0, y0):
        for y in range(other.h):
            for x in range(other.w):
                c = other.px[y * other.w + x]
                if c != CLEAR:
                    self.set(x0 + x, y0 + y, c)


class Mask:
    """A boolean picture."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.bits = [False] * (w * h)

    @staticmethod
    def from_rows(rows):
        m = Mask(max(len(r) for r in rows), len(rows))
        for y, r in enumerate(rows):
            for x, ch in enumerate(r):
                m.bits[y * m.w + x] = ch == "#"
        return m

    def get(self, x, y):
        return 0 <= x < self.w and 0 <= y < self.h and self.bits[y * self.w + x]

    def put(self, x, y, v=True):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.bits[y * self.w + x] = v

    def union(self, other, dx=0, dy=0):
        for y in range(other.h):
            for x in range(other.w):
                if other.get(x, y):
                    self.put(x + dx, y + dy)
        return self


def scale2x(m):
    """EPX: doubles a pixel drawing and rounds its diagonals."""
    out = Mask(m.w * 2, m.h * 2)
    for y in range(m.h):
        for x in range(m.w):
            p = m.get(x, y)
            a, b, c, d = m.get(x, y - 1), m.get(x + 1, y), m.get(x - 1, y), m.get(x, y + 1)
            e = [p, p, p, p]
            if c == a and c != d and a != b:
                e[0] = a
            if a == b and a != c and b != d:
                e[1] = b
            if d == c and d != b and c != a:
                e[2] = c
            if b == d and b != a and d != c:
                e[3] = d
            out.put(2 * x, 2 * y, e[0])
            out.put(2 * x + 1, 2 * y, e[1])
            out.put(2 * x, 2 * y + 1, e[2])
            out.put(2 * x + 1, 2 * y + 1, e[3])
    return out


# Shapes drawn on a fine grid (SS x SS samples a pixel) and kept where they
# cover at least half a pixel.
SS = 4


class Ink:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.s = bytearray(w * SS * h * SS)

    def _disc(self, cx, cy, r):
        sw = self.w * SS
        x0 = max(0, int(math.floor((cx - r) * SS)))
        x1 = min(sw - 1, int(math.ceil((cx + r) * SS)))
        y0 = max(0, int(math.floor((cy - r) * SS)))
        y1 = min(self.h * SS - 1, int(math.ceil((cy + r) * SS)))
        rr = r * r
        for sy in range(y0, y1 + 1):
            fy = (sy + 0.5) / SS - cy
            for sx in range(x0, x1 + 1):
                fx = (sx + 0.5) / SS - cx
                if fx * fx + fy * fy <= rr:
                    self.s[sy * sw + sx] = 1

    def disc(self, cx, cy, r):
        self._disc(cx, cy, r)
        return self

    def stroke(self, pts, steps=24):
        """A pen of varying radius along a Catmull-Rom curve through
        pts = [(x, y, r), ...]."""
        if len(pts) == 1:
            self._disc(*pts[0])
            return self
        ext = [pts[0]] + list(pts) + [pts[-1]]
        for i in range(1, len(ext) - 2):
            p0, p1, p2, p3 = ext[i - 1], ext[i], ext[i + 1], ext[i + 2]
            for k in range(steps + 1):
                t = k / steps
                t2, t3 = t * t, t * t * t
                q = [0.5 * ((2 * p1[j]) + (-p0[j] + p2[j]) * t
                            + (2 * p0[j] - 5 * p1[j] + 4 * p2[j] - p3[j]) * t2
                            + (-p0[j] + 3 * p1[j] - 3 * p2[j] + p3[j]) * t3) for j in range(2)]
                r = p1[2] + (p2[2] - p1[2]) * t
                self._disc(q[0], q[1], r)
        return self

    def line(self, x0, y0, x1, y1, r0, r1=None):
        r1 = r0 if r1 is None else r1
        n = max(2, int(math.hypot(x1 - x0, y1 - y0) * SS))
        for k in range(n + 1):
            t = k / n
            self._disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, r0 + (r1 - r0) * t)
        return self

    def to_mask(self, threshold=0.5):
        m = Mask(self.w, self.h)
        sw = self.w * SS
        need = int(threshold * SS * SS + 0.5)
        for y in range(self.h):
            for x in range(self.w):
                n = 0
                for sy in range(y * SS, y * SS + SS):
                    row = sy * sw + x * SS
                    n += sum(self.s[row:row + SS])
                if n >= need:
                    m.put(x, y)
        return m


# The data formats.

def font_bytes(glyphs):
    """glyphs: {code: (w, h, codes column by column)} -> the font: 256
    little-endian offsets, then each glyph as w, h and its codes."""
    out = bytearray(512)
    for code in sorted(glyphs):
        w, h, codes = glyphs[code]
        assert 1 <= w <= 255 and 1 <= h <= 255 and len(codes) == w * h
        struct.pack_into("<H", out, 2 * code, len(out))
        out += bytes([w, h]) + bytes(codes)
    assert len(out) <= 0xFFFF
    return bytes(out)


def _runs(codes, min_run):
    """Codes with stretches of one colour as runs FFh k n."""
    out = bytearray()
    i = 0
    while i < len(codes):
        j = i
        while j < len(codes) and codes[j] == codes[i] and j - i < 255:
            j += 1
        n = j - i
        c = codes[i]
        if c == RUN:  # colour 255 exists only as a run
            out += bytes([RUN, RUN, n])
        elif n >= min_run:
            out += bytes([RUN, c, n])
        else:
            out += bytes(codes[i:j])
        i = j
    return bytes(out)


def column_records(canvas):
    """The scaled-bitmap format: one record per column, transparent pixels
    below the last visible one left out; runs of 4 and more."""
    out = bytearray()
    for x in range(canvas.w):
        col = [canvas.get(x, y) for y in range(canvas.h)]
        while col and col[-1] == CLEAR:
            col.pop()
        assert RUN not in col  # white only as runs; the pictures use none
        rec = _runs(col, 4)
        assert len(rec) + 1 <= 255
        out += bytes([len(rec) + 1]) + rec
    return bytes(out)


def full_screen(canvas):
    """The plane format: four streams, plane p holding the pixels x = p mod 4
    row after row; runs of 3 and more."""
    assert canvas.w == 320
    streams = []
    for p in range(4):
        codes = [canvas.px[y * 320 + x] for y in range(canvas.h) for x in range(p, 320, 4)]
        assert RUN not in codes
        streams.append(_runs(codes, 3))
    for s in streams:
        assert 1 <= len(s) <= 0xFFFF
    return struct.pack("<4H", *(len(s) for s in streams)) + b"".join(streams)


def figure_record(frames, scale=256, mode=1):
    """The animated figure: five words (count, current frame, direction,
    scale, mode), 50 frame offsets from the record start, then each frame as
    width, height and its column records."""
    assert 1 <= len(frames) <= 50
    head = 10 + 100
    body = bytearray()
    offsets = []
    for c in frames:
        offsets.append(head + len(body))
        body += struct.pack("<HH", c.w, c.h) + column_records(c)
    offsets += [0] * (50 - len(offsets))
    return struct.pack("<5H", len(frames), 0, 0, scale, mode) + struct.pack("<50H", *offsets) + bytes(body)
