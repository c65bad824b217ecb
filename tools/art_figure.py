"""The dialogs' animated figure: a treble clef through a ring, cut from a
plate a few pixels thick, turning about its upright axis. The ring is 59
columns across, so that at (30, 40), where the dialogs draw it, none of it
falls left of the screen's limit. Fifteen frames 75 rows
high, 75, 65, ... 15 ... 65, 75 columns wide: frame 0 face on, frame 7
edge on, frame 14 the back (the clef mirrored). Shaded in the blue ramp
(19..35): the clef light, the ring deeper, the cut edges dark.
"""
import math

from art_font import treble_clef_ink
from artlib import Canvas

SIZE = 75
WIDTHS = [75, 65, 55, 45, 35, 25, 15, 15, 15, 25, 35, 45, 55, 65, 75]
THICK = 5.0
SUB = 3


def emblem():
    """The plate on a 75x75 grid of 3x3 samples a pixel: 1 where the ring
    is, 2 where the clef is."""
    sub = SUB
    n = SIZE * sub
    clef = treble_clef_ink(SIZE, SIZE, 2.0, ox=SIZE / 2.0 - 19.0, oy=2.5, pen=1.2)
    part = bytearray(n * n)
    c = SIZE / 2.0
    for sy in range(n):
        fy = (sy + 0.5) / sub - c
        for sx in range(n):
            fx = (sx + 0.5) / sub - c
            # The clef ink is sampled 4x4 a pixel; take the nearest sample.
            cs = clef.s[(sy * 4 // sub) * SIZE * 4 + sx * 4 // sub]
            if cs:
                part[sy * n + sx] = 2
            elif 25.6 <= math.hypot(fx, fy) <= 29.6:
                part[sy * n + sx] = 1
    return part


def angle_for(width, k):
    """The turn that makes the plate's outline fit the frame's width."""
    if k == 7:
        return math.pi / 2
    lo, hi = 0.0, math.pi / 2
    for _ in range(60):
        mid = (lo + hi) / 2
        w = (SIZE - 2) * math.cos(mid) + THICK * math.sin(mid)
        if w > width - 1:
            lo = mid
        else:
            hi = mid
    return hi if k < 7 else math.pi - hi


def frame(k, part):
    w = WIDTHS[k]
    a = angle_for(w, k)
    ca, sa = math.cos(a), math.sin(a)
    n = SIZE * SUB
    layers = 8
    depth = [1e9] * (w * SIZE)
    what = [None] * (w * SIZE)
    for sv in range(n):
        row = sv * n
        y = sv // SUB
        for su in range(n):
            p = part[row + su]
            if not p:
                continue
            u = (su + 0.5) / SUB - SIZE / 2.0
            left = su == 0 or not part[row + su - 1]
            right = su == n - 1 or not part[row + su + 1]
            for j in ((0, layers) if not (left or right) else range(layers + 1)):
                t = -THICK / 2 + THICK * j / layers
                X = int(math.floor(u * ca + t * sa + w / 2.0))
                if not 0 <= X < w:
                    continue
                d = round(-u * sa + t * ca, 6)
                i = y * w + X
                if d < depth[i]:
                    depth[i] = d
                    face = j in (0, layers)
                    what[i] = (p, "face" if face else "left" if left else "right", u)
    c = Canvas(w, SIZE)
    for i, v in enumerate(what):
        if v is None:
            continue
        p, kind, u = v
        y = i // w
        if kind == "face":
            # Light from the upper left, a little dimmer as the face turns
            # away; the clef in the light end of the ramp, its ring deeper.
            lit = max(0.0, min(1.0, 0.6 + 0.4 * abs(ca) - 0.004 * (y + u * 0.6)))
            code = 28 + int(round(7 * lit)) if p == 2 else 21 + int(round(6 * lit))
        else:
            # The cut edges, darkest where they face away from the light.
            toward = sa if kind == "right" else -sa
            code = 19 + (1 if toward > 0.3 else 0)
        c.set(i % w, y, code)
    return c


def figure_frames():
    part = emblem()
    return [frame(k, part) for k in range(15)]
