"""The editor's font: letters, digits, the hyphen, the staff's music symbols
and the eight cursor frames, in codes 33..35 (the light end of the blue
ramp) so that colour offsets of 18 recolour them.

Letters are drawn at half size on a 5x8 grid (descenders 3 more rows) and
doubled with EPX, which keeps 2-pixel strokes and rounds the diagonals:
16 rows, 22 with a descender, the baseline under row 15. The same half-size
letters are the small font of the help pages.

The music symbols keep the sizes and the reference rows the staff drawing
assumes: note heads in rows 10..16, accidentals centred on row 13 (the head's
centre), rests on the rows where the staff lines fall both at y 38 (treble)
and at y 80 (bass): 4, 10, 16, 22.
"""
import math

from artlib import CLEAR, Ink, Mask, scale2x

# Half-size letters: rows 1..7 (row 0 stays empty), descenders 8..10.
HALF = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "C": [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    "D": ["###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": ["###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"],
    "J": ["..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "V": ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."],
    "X": ["#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    "Z": ["#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"],
    "a": [".....", ".....", ".###.", "....#", ".####", "#...#", ".####"],
    "b": ["#....", "#....", "####.", "#...#", "#...#", "#...#", "####."],
    "c": ["....", "....", ".###", "#...", "#...", "#...", ".###"],
    "d": ["....#", "....#", ".####", "#...#", "#...#", "#...#", ".####"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "f": ["..##", ".#..", "####", ".#..", ".#..", ".#..", ".#.."],
    "g": [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#", ".###."],
    "h": ["#....", "#....", "####.", "#...#", "#...#", "#...#", "#...#"],
    "i": ["#", ".", "#", "#", "#", "#", "#"],
    "j": ["..#", "...", "..#", "..#", "..#", "..#", "..#", "..#", "#.#", ".#."],
    "k": ["#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"],
    "l": ["#", "#", "#", "#", "#", "#", "#"],
    "m": [".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"],
    "n": [".....", ".....", "####.", "#...#", "#...#", "#...#", "#...#"],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."],
    "p": [".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "q": [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#", "....#"],
    "r": ["....", "....", "#.##", "##..", "#...", "#...", "#..."],
    "s": [".....", ".....", ".####", "#....", ".###.", "....#", "####."],
    "t": [".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##"],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####"],
    "v": [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    "w": [".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."],
    "x": [".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"],
    "y": [".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", "....#", ".###."],
    "z": [".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"],
    "0": [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    "1": ["..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."],
    "2": [".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"],
    "3": ["#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."],
    "4": ["...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."],
    "5": ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    "6": ["..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."],
    "7": ["#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."],
    "8": [".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."],
    "9": [".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."],
    "-": ["....", "....", "....", "####", "....", "....", "...."],
    # Only in the small font (the help pages): punctuation that the big
    # font spends on music symbols.
    # A dot of two by two, so that it is no star behind the help.
    ".": ["..", "..", "..", "..", "..", "##", "##"],
    ",": [".", ".", ".", ".", ".", ".", "#", "#"],
    ":": [".", ".", "#", ".", ".", ".", "#"],
    ";": [".", ".", "#", ".", ".", ".", "#", "#"],
    "/": ["....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."],
    "\\": ["#....", "#....", ".#...", "..#..", "...#.", "....#", "....#"],
    # Taller than the letters, down into the descenders: no l or I.
    "|": ["#", "#", "#", "#", "#", "#", "#", "#", "#", "#"],
    "+": [".....", ".....", "..#..", "..#..", "#####", "..#..", "..#.."],
    "=": ["....", "....", "....", "####", "....", "####", "...."],
    "<": ["...", "...", "..#", ".#.", "#..", ".#.", "..#"],
    ">": ["...", "...", "#..", ".#.", "..#", ".#.", "#.."],
    "*": [".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....."],
    "_": ["....", "....", "....", "....", "....", "....", "....", "####"],
    "(": [".#", "#.", "#.", "#.", "#.", "#.", ".#"],
    ")": ["#.", ".#", ".#", ".#", ".#", ".#", "#."],
    "'": ["#", "#", ".", ".", ".", ".", "."],
    "?": [".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."],
    "~": [".....", ".....", ".##.#", "#..#.", ".....", ".....", "....."],
    "!": ["#", "#", "#", "#", "#", ".", "#"],
}

DESCENDERS = set("gjpqy,;_|")
BIG_TEXT = [chr(c) for c in range(ord("A"), ord("Z") + 1)] + \
           [chr(c) for c in range(ord("a"), ord("z") + 1)] + \
           [chr(c) for c in range(ord("0"), ord("9") + 1)] + ["-", "?"]


def half_mask(ch):
    """The half-size letter on its 8-row (11 with descender) cell."""
    rows = HALF[ch]
    h = 11 if ch in DESCENDERS else 8
    m = Mask(len(rows[0]), h)
    for y, r in enumerate(rows):
        for x, c in enumerate(r):
            if c == "#":
                m.put(x, y + 1)
    return m


def shade(y):
    """Lightest at the top: 35 above row 6, 34 to row 10, 33 below."""
    return 35 if y < 6 else 34 if y < 11 else 33


def glyph_from_mask(m, shader=shade):
    codes = []
    for x in range(m.w):
        for y in range(m.h):
            codes.append(shader(y) if m.get(x, y) else CLEAR)
    return (m.w, m.h, codes)


def art(rows):
    return Mask.from_rows(rows)


def sized(m, w, h):
    """m placed on a w x h cell (it must fit)."""
    assert m.w <= w and m.h <= h, (m.w, m.h, w, h)
    out = Mask(w, h)
    out.union(m)
    return out


# The music symbols, at the sizes the staff drawing's offsets assume.

def treble_clef_ink(w, h, s, ox=0.0, oy=0.0, pen=1.0):
    """The treble clef drawn on a 19x35 design grid scaled by s; the spiral
    wraps the G line at design row 22.5 and the tail ends in a knob."""
    path = [
        (9.6, 23.2, 0.55), (7.6, 23.6, 0.65), (5.9, 22.0, 0.75), (6.0, 19.4, 0.75),
        (8.2, 17.5, 0.7), (11.6, 16.9, 0.65), (15.0, 18.0, 0.85), (17.1, 21.2, 1.15),
        (16.6, 24.8, 1.05), (13.8, 27.5, 0.8), (9.6, 28.5, 0.65), (5.2, 27.6, 0.75),
        (2.2, 24.8, 1.05), (1.3, 21.2, 1.3), (2.4, 17.6, 1.4), (4.9, 14.6, 1.4),
        (8.0, 11.6, 1.25), (11.0, 8.6, 1.05), (13.3, 5.6, 0.85), (13.8, 2.6, 0.7),
        (12.5, 0.9, 0.62), (10.9, 2.1, 0.6), (10.3, 5.2, 0.6), (10.4, 10.0, 0.6),
        (10.8, 16.0, 0.6), (11.2, 22.0, 0.6), (11.5, 28.0, 0.6), (11.3, 31.0, 0.6),
        (9.8, 33.2, 0.6), (7.8, 33.4, 0.6),
    ]
    ink = Ink(w, h)
    ink.stroke([(ox + x * s, oy + y * s, r * s * pen) for x, y, r in path], steps=16)
    ink.disc(ox + 6.3 * s, oy + 32.2 * s, 1.9 * s * pen)
    return ink


def treble_clef():
    return sized(treble_clef_ink(19, 35, 1.0).to_mask(0.45), 19, 35)


def bass_clef():
    """The F clef: its knob on the F line (row 10), the arc up to the top
    line (row 4) and down into a tail at row 28."""
    ink = Ink(17, 29)
    ink.disc(3.2, 10.6, 2.5)
    ink.stroke([(1.8, 9.0, 0.7), (3.5, 5.8, 0.8), (7.5, 4.3, 0.9), (11.6, 5.2, 1.2), (14.4, 8.3, 1.55),
                (14.8, 12.4, 1.65), (13.3, 16.7, 1.45), (10.4, 20.8, 1.15), (6.4, 24.8, 0.8),
                (1.4, 28.2, 0.5)], steps=16)
    return ink.to_mask(0.45)


SYMBOLS = {
    # flat, 6x17: bowl around row 13
    "!": ["#.....", "#.....", "#.....", "#.....", "#.....", "#.....", "#.....", "#.....",
          "#.....", "#.###.", "####.#", "##...#", "#....#", "#...##", "#..##.", "#.##..", "##...."],
    # sharp, 11x22: bars on rows 10 and 16, the right stroke a little higher
    "#": ["...........", ".......#...", ".......#...", "...#...#...", "...#...#...", "...#...#...",
          "...#...#...", "...#...#...", "...#...###.", "...#.######", "..#######..", "######.#...",
          "...#...#...", "...#...#...", "...#...###.", "...#.######", "..#######..", "######.#...",
          "...#...#...", "...#.......", "...#.......", "..........."],
    # natural, 7x22: left stroke up, right stroke down
    "@": ["#......", "#......", "#......", "#......", "#......", "#......", "#......", "#......",
          "#....##", "#.#####", "#####.#", "##....#", "#.....#", "#....##", "#.#####", "#####.#",
          "##....#", "......#", "......#", "......#", "......#", "......#"],
    # cursor mark, 9x20: an arrow pointing up at the element
    "^": ["....#....", "...###...", "..#####..", ".#######.", "#########", "...###...", "...###...",
          "...###...", "...###...", "...###...", "...###...", "...###...", "...###...", "...###...",
          "...###...", "...###...", "...###...", "...###...", "...###...", "...###..."],
    # dot, 4x16: beside the head's centre (drawn at y + 1)
    ".": ["....", "....", "....", "....", "....", "....", "....", "....", "....", "....", "....",
          ".##.", "####", ".##.", "....", "...."],
    # two dots, 3x16: the spaces around the line of row 4 (the bass clef's F line)
    ":": [".#.", "###", ".#.", "...", "...", "...", ".#.", "###", ".#.", "...", "...", "...", "...",
          "...", "...", "..."],
    # whole rest, 10x14: hangs from the line on row 10
    "[": ["..........", "..........", "..........", "..........", "..........", "..........",
          "..........", "..........", "..........", "..........", "##########", ".########.",
          ".########.", ".########."],
    # half rest, 10x17: sits on the line on row 16
    "]": ["..........", "..........", "..........", "..........", "..........", "..........",
          "..........", "..........", "..........", "..........", "..........", "..........",
          "..........", ".########.", ".########.", ".########.", "##########"],
    # quarter rest, 7x23
    "{": [".......", ".......", ".......", ".#.....", ".##....", "..##...", "...##..", "...###.",
          "..####.", ".####..", "####...", "###....", ".###...", "..###..", "...###.", "...##..",
          "..##...", ".##....", ".##....", "..###..", "...###.", "....##.", "......."],
}


def flag_glyph(n):
    """A stem (leftmost column, rows 6..21) with n flags hanging from its top."""
    m = Mask(6, 22)
    for y in range(6, 22):
        m.put(0, y)
    one = ["##....", "###...", "####..", "#.###.", "#..###", "#...##", "#...##", "#...#.", "#..#..", "#....."]
    many = ["##....", "###...", "#.##..", "#..##.", "#...##"]
    if n == 1:
        rows_at = [(6, one)]
    else:
        rows_at = [(6 + 4 * k, many) for k in range(n - 1)] + [(6 + 4 * (n - 1), one)]
    for top, rows in rows_at:
        for dy, r in enumerate(rows):
            for x, c in enumerate(r):
                if c == "#":
                    m.put(x, top + dy)
    return m


def down_flag_glyph(n):
    """The stem below a head (leftmost column, rows 0..15) with n flags
    curling up from its foot: the up-stem glyph turned over, without the
    rows above its stem."""
    up = flag_glyph(n)
    m = Mask(6, 16)
    for y in range(6, 22):
        for x in range(6):
            if up.get(x, y):
                m.put(x, 21 - y)
    return m


def rest_hooks(w, h, n, top):
    """Eighth, sixteenth, thirty-second rests: n knobbed hooks on a slanted
    stem, the first hook at row top."""
    ink = Ink(w, h)
    step = 6.0
    sx0, sy0 = w - 2.2, top + 0.6          # the stem's top (right)
    sx1, sy1 = w - 2.2 - 0.32 * (h - 1 - top), h - 0.8
    ink.line(sx0, sy0, sx1, sy1, 0.62)
    for k in range(n):
        y = top + k * step
        x_stem = sx0 + (sx1 - sx0) * (y - sy0) / (sy1 - sy0)
        kx, ky = x_stem - 5.6, y + 1.2
        ink.disc(kx, ky, 1.55)
        ink.stroke([(kx, ky + 1.0, 0.55), (kx + 2.6, y + 2.9, 0.6), (x_stem - 0.4, y + 0.4, 0.65)], steps=12)
    return ink.to_mask(0.45)


def note_head(hollow):
    m = Mask(7, 17)
    rows = ["..####.", ".###.##", "###..##", "##...##", "##..###", "##.###.", ".####.."] if hollow else \
           ["..####.", ".######", "#######", "#######", "#######", "######.", ".####.."]
    for dy, r in enumerate(rows):
        for x, c in enumerate(r):
            if c == "#":
                m.put(x, 10 + dy)
    return m


def ball_frame(k):
    """Frame k of the turning ball (shown k-th, at code FFh - k): a sphere
    with four meridian seams and an equator cut out; the meridians move a
    quarter turn in eight frames, so the frames loop."""
    cx, cy, r = 7.5, 7.0, 7.3
    spacing = math.pi / 2
    phase = k * spacing / 8
    m = Mask(16, 15)
    for y in range(15):
        for x in range(16):
            dx, dy = (x + 0.5 - cx) / r, (y + 0.5 - cy) / r
            d2 = dx * dx + dy * dy
            if d2 > 1.0:
                continue
            z = math.sqrt(1.0 - d2)
            # Longitude and latitude of the point, the axis upright.
            lon = math.atan2(dx, z) + phase
            seam = abs(((lon + spacing / 2) % spacing) - spacing / 2)
            cut = seam * math.sqrt(1.0 - dy * dy) < 0.16 and d2 < 0.8
            if cut or (abs(dy) < 0.07 and d2 < 0.8):
                continue
            m.put(x, y)
    return m


def ball_shade(m):
    """Light from the upper left: 35 there, 33 on the far side."""
    codes = []
    for x in range(m.w):
        for y in range(m.h):
            if not m.get(x, y):
                codes.append(CLEAR)
                continue
            d = math.hypot(x - 5.0, y - 4.5)
            codes.append(35 if d < 4.5 else 34 if d < 8.0 else 33)
    return (m.w, m.h, codes)


def editor_font():
    glyphs = {}
    for ch in BIG_TEXT:
        glyphs[ord(ch)] = glyph_from_mask(scale2x(half_mask(ch)))
    for ch, rows in SYMBOLS.items():
        glyphs[ord(ch)] = glyph_from_mask(art(rows), symbol_shade(len(rows)))
    sym = {
        "$": note_head(False), "%": note_head(True),
        "&": treble_clef(), ">": bass_clef(),
        "*": flag_glyph(1), "(": flag_glyph(2), ")": flag_glyph(3),
        ",": down_flag_glyph(1), ";": down_flag_glyph(2), "<": down_flag_glyph(3),
        "}": sized(rest_hooks(10, 22, 1, 7), 10, 22),
        "=": sized(rest_hooks(11, 22, 2, 4), 11, 22),
        "+": sized(rest_hooks(11, 24, 3, 1), 11, 24),
    }
    for ch, m in sym.items():
        glyphs[ord(ch)] = glyph_from_mask(m, symbol_shade(m.h))
    for k in range(8):
        glyphs[0xFF - k] = ball_shade(ball_frame(k))
    return glyphs


def symbol_shade(h):
    third = h / 3.0
    return lambda y: 35 if y < third else 34 if y < 2 * third else 33


# The glyph sizes the staff drawing relies on.
SYMBOL_SIZES = {
    "!": (6, 17), "#": (11, 22), "$": (7, 17), "%": (7, 17), "&": (19, 35), "(": (6, 22),
    ")": (6, 22), "*": (6, 22), "+": (11, 24), ".": (4, 16), ":": (3, 16), "=": (11, 22),
    ">": (17, 29), "@": (7, 22), "[": (10, 14), "]": (10, 17), "^": (9, 20), "{": (7, 23),
    "}": (10, 22), ",": (6, 16), ";": (6, 16), "<": (6, 16),
}


def check(glyphs):
    for ch, (w, h) in SYMBOL_SIZES.items():
        gw, gh, _ = glyphs[ord(ch)]
        assert (gw, gh) == (w, h), (ch, gw, gh, w, h)
    assert len(glyphs) == 94, len(glyphs)


_FONT = []


def editor_font_glyph(ch):
    """(w, h, codes) of one glyph of the editor's font."""
    if not _FONT:
        _FONT.append(editor_font())
    return _FONT[0][ord(ch)]
