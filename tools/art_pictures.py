"""The full-screen pictures: the editor's bottom strip (42 rows under the
staff, on white), its two help pages and the title program's three
pictures (200 rows, over the starfield). Transparent wherever the screen
behind should show. Text uses the font's letters: doubled (16 rows) for
headings, at half size (8 rows) for the help lines.

Colours of the default palette: 33..35 the font's light blue, 18..32 the
blue ramp, 87..89 light yellow, 198..215 orange, 126..143 brown, 1..17
grey, 246 the pulsing yellow that the help's colour pulse animates.
"""
import math

import art_font
from art_font import half_mask, treble_clef_ink
from artlib import CLEAR, Canvas, Mask, scale2x

BIG_SPACE, SMALL_SPACE = 8, 4


def text_mask(s, big=False, quad=False):
    """A line of text as one mask (one blank column between letters)."""
    glyphs = []
    for ch in s:
        if ch == " ":
            glyphs.append(None)
            continue
        m = half_mask(ch)
        if big or quad:
            m = scale2x(m)
        if quad:
            m = scale2x(m)
        glyphs.append(m)
    h = max(g.h for g in glyphs if g)
    space = BIG_SPACE * (2 if quad else 1) if big or quad else SMALL_SPACE
    gap = 2 if quad else 1
    w = sum((g.w + gap) if g else space for g in glyphs)
    out = Mask(w, h)
    x = 0
    for g in glyphs:
        if g is None:
            x += space
            continue
        out.union(g, x, 0)
        x += g.w + gap
    return out


def outline(m, r=1):
    """The cells within r (8-neighbourhood) of m that m does not cover."""
    out = Mask(m.w + 2 * r, m.h + 2 * r)
    for y in range(m.h):
        for x in range(m.w):
            if m.get(x, y):
                for dy in range(-r, r + 1):
                    for dx in range(-r, r + 1):
                        out.put(x + r + dx, y + r + dy)
    for y in range(m.h):
        for x in range(m.w):
            if m.get(x, y):
                out.put(x + r, y + r, False)
    return out


def write(c, s, x, y, colour, big=False, quad=False, edge=None, centre=False):
    """Text at (x, y) (x its centre when centre), with an optional outline."""
    m = text_mask(s, big, quad)
    if centre:
        x -= m.w // 2
    if edge is not None:
        c.mask(outline(m), x - 1, y - 1, edge)
    c.mask(m, x, y, colour)
    return m.w


def ramp(first, count, top, height):
    """A colour for row y running through count entries from first."""
    def f(_x, y):
        k = (y - top) * count // max(1, height)
        return first + max(0, min(count - 1, k))
    return f


def frame_box(c, x0, y0, x1, y1, colours):
    """A box with rounded corners, a line per colour from the outside in."""
    for i, col in enumerate(colours):
        a, b, d, e = x0 + i, y0 + i, x1 - i, y1 - i
        for x in range(a + 2, d - 1):
            c.set(x, b, col)
            c.set(x, e, col)
        for y in range(b + 2, e - 1):
            c.set(a, y, col)
            c.set(d, y, col)
        for (px, py) in ((a + 1, b + 1), (d - 1, b + 1), (a + 1, e - 1), (d - 1, e - 1)):
            c.set(px, py, col)


def glyph_mask(ch):
    w, h, codes = art_font.editor_font_glyph(ch)
    m = Mask(w, h)
    for x in range(w):
        for y in range(h):
            if codes[x * h + y] != CLEAR:
                m.put(x, y)
    return m


# The editor's strip under the staff.

def staff_strip():
    c = Canvas(320, 42)
    # Rows 0..11 stay transparent: the cursor mark reaches down to them.
    top = 13
    c.rect(0, top, 320, 42, ramp(19, 9, top, 42 - top))
    for x in range(320):
        c.set(x, top, 33)
        c.set(x, top + 1, 30)
    # A few keys of a keyboard at the left.
    kx, ky = 6, top + 6
    for k in range(7):
        c.rect(kx + 5 * k, ky, kx + 5 * k + 4, ky + 18, 16)
        c.set(kx + 5 * k, ky + 17, 12)
    for k in (0, 1, 3, 4, 5):
        c.rect(kx + 5 * k + 3, ky, kx + 5 * k + 6, ky + 11, 0)
    x = kx + 35 + 6
    x += write(c, "Lyrovane", x, top + 5, ramp(87, 3, top + 5, 16), big=True, edge=0) + 8
    end_name = x + write(c, "Composer", x, top + 5, 16, big=True, edge=0)
    # The hint at the right: a key cap saying F1 and the word Help.
    hx = 320 - 6 - text_mask("Help", True).w
    write(c, "Help", hx, top + 5, 16, big=True, edge=0)
    cap_w = text_mask("F1", True).w + 7
    cx = hx - 6 - cap_w
    assert cx > end_name + 4, (cx, end_name)
    c.rect(cx, top + 3, cx + cap_w, top + 25, 17)
    c.rect(cx + 1, top + 4, cx + cap_w - 1, top + 23, 14)
    write(c, "F1", cx + 4, top + 6, 21, big=True)
    return c


# The help pages. Each key the editor takes is named on one of them (the
# key column: words after a Ctrl+ or Shift+ share it, as in "Shift+Up Down").

EDITING_KEYS = [
    ("N  keypad 5", "Insert a note (Ctrl+keypad 5: copy)"),
    ("R  /", "Insert a rest"),
    ("C  Ins", "Add the pitch to the chord"),
    ("K  *  Ctrl+Ins", "Copy the note, rest or mark"),
    ("|  \\  <  >", "Bar line; repeat end, start"),
    ("Del", "Delete (Ctrl+Del: the chord)"),
    ("Up  Down", "Pitch a step up or down"),
    ("PgUp  PgDn", "Pitch a semitone up or down"),
    ("Home  End", "Pitch an octave up or down"),
    ("Left  Right", "Previous, next element (Ctrl: a page)"),
    ("Tab", "Next pitch of the chord"),
    ("+  -  .", "Longer, shorter, dotted"),
    ("S  F", "Sharps, flats; key signature"),
    ("I", "Mouse clicks enter notes, or not"),
]
CTRL_LINE = "With Ctrl, Up Down PgUp PgDn Home End move the whole chord."
FUNCTION_KEYS = [
    ("F1", "Help"), ("F2  F3", "Save, load music"), ("F4  F5", "Save, load key"),
    ("F6  F7", "Play, stop"), ("P", "Play from cursor"), ("F8", "Hear notes on/off"),
    ("F10", "Clear"), ("F11  F12", "Start, end"), ("Z", "Zoom out, in"),
    ("E", "MusicXML and PDF"), ("Ctrl+Z  Y", "Undo, redo"), ("Esc  Q", "Leave the editor"),
]
CHORD_NAMES = ["Major", "Minor", "Augmented", "Diminished", "Minor 7th", "Major 6th", "Seventh",
               "Major 7th", "Ninth"]
SELECTION_KEYS = [
    ("Shift+Left Right", "Select (with Ctrl: a page)"),
    ("Shift+F11  F12", "Select to the start, end"),
    ("Shift+Del  Ins", "Cut, paste"),
    ("Shift+Up Down", "Transpose the selection 2 semitones"),
    ("Shift+PgUp PgDn", "Transpose it a semitone"),
    ("Shift+Home End", "Transpose it an octave"),
]


def help_page(n):
    c = Canvas(320, 200)
    frame_box(c, 2, 2, 317, 197, (24, 30, 33))
    title = "Editing keys" if n == 1 else "Function keys and chords"
    write(c, title, 160, 9, ramp(87, 3, 9, 16), big=True, edge=18, centre=True)
    write(c, f"{n}/2", 294, 12, 31, edge=0)
    key, desc = 88, 34

    def line(k, d, y, kx=14, dx=104):
        write(c, k, kx, y, key, edge=0)
        write(c, d, dx, y, desc, edge=0)

    if n == 1:
        y = 32
        for k, d in EDITING_KEYS:
            line(k, d, y)
            y += 9
        write(c, CTRL_LINE, 160, y + 2, 16, edge=0, centre=True)
        # The line below, naming where unsaved music is kept, the editor
        # writes itself: the directory is the one in use.
    else:
        y = 31
        for k, d in FUNCTION_KEYS:
            line(k, d, y, kx=14, dx=66)
            y += 8
        write(c, "Chord on the note", 176, 31, 16, edge=0)
        for i, nm in enumerate(CHORD_NAMES):
            line(str(i + 1), nm, 41 + 9 * i, kx=186, dx=200)
        # The dividing line between the columns.
        for yy in range(31, 123):
            c.set(166, yy, 26)
        y = 129
        for k, d in SELECTION_KEYS:
            line(k, d, y, kx=14, dx=114)
            y += 9
    write(c, "Esc leaves the help - any other key shows more", 160, 186, 246, edge=0, centre=True)
    return c


# The title pictures.

def paint(c, m, x, y, colour):
    c.mask(m, x, y, colour)


def title_1():
    c = Canvas(320, 200)
    # A staff sweeping across the screen, notes riding on it.
    for k in range(5):
        for x in range(0, 320):
            y = 118 + k * 6 + int(round(7 * math.sin(x / 46.0)))
            c.set(x, y, 8 + k)
    heads = [(40, 1), (68, 3), (96, 2), (124, 5), (196, 4), (224, 6), (252, 3), (280, 1)]
    for x, step in heads:
        base = 118 + int(round(7 * math.sin(x / 46.0)))
        y = base + 24 - step * 3 - 13
        paint(c, glyph_mask("$"), x, y, 34)
        for yy in range(y - 2, y + 12):
            c.set(x + 6, yy, 35)
    # The name, four times the font's half-size letters, in the orange ramp.
    m = text_mask("LYROVANE", quad=True)
    x = 160 - m.w // 2
    y = 34
    c.mask(outline(m, 2), x - 2, y + 1, 18)
    c.mask(outline(m, 1), x - 1, y - 1, 126)
    c.mask(m, x, y, lambda _x, yy: 215 - (yy - y) * 18 // m.h)
    # A clef at each side of the name.
    cm = glyph_mask("&")
    paint(c, cm, x - 30, y - 4, 88)
    paint(c, cm, x + m.w + 10, y - 4, 88)
    write(c, "Songs for the FM chip", 160, 78, ramp(33, 3, 78, 16), big=True, edge=18, centre=True)
    write(c, "Player  -  Composer  -  Title  -  Setup", 160, 178, 16, edge=0, centre=True)
    return c


def title_2():
    c = Canvas(320, 200)
    # A sheet of music paper, its corner folded.
    x0, y0, x1, y1 = 28, 20, 292, 150
    c.rect(x0, y0, x1, y1, 17)
    for i in range(14):
        for j in range(14 - i):
            c.set(x1 - 1 - j, y0 + i, CLEAR)
        for j in range(i + 1):
            c.set(x1 - 14 + i - j, y0 + i, 12)
    c.rect(x0 + 4, y1, x1 + 4, y1 + 4, 18)
    c.rect(x1, y0 + 18, x1 + 4, y1, 18)
    for k in range(11):
        if k != 5:
            for x in range(x0 + 6, x1 - 6):
                c.set(x, y0 + 22 + 6 * k, 4)
    sy = y0 + 22  # the top treble line, as at row 42 on the editor's screen
    paint(c, glyph_mask("&"), x0 + 8, sy - 4, 19)
    paint(c, glyph_mask(">"), x0 + 8, sy + 32, 19)
    paint(c, glyph_mask(":"), x0 + 28, sy + 38, 19)
    paint(c, glyph_mask("#"), x0 + 40, sy - 13, 19)
    paint(c, glyph_mask("#"), x0 + 40, sy + 29, 19)
    # The first bars of the example score, placed as the editor places
    # them: a head at y sits on row y + 13, a step is 3 rows.
    def note(x, ys, kind, dot=False):
        top = min(ys)
        for y in ys:
            paint(c, glyph_mask("%" if kind == "h" else "$"), x, y, 19)
            if dot:
                paint(c, glyph_mask("."), x + 8, y + 1, 19)
        if kind == "e":
            for yy in range(top + 12, max(ys) + 13):
                c.set(x + 6, yy, 20)
            paint(c, glyph_mask("*"), x + 6, top - 9, 19)
        else:
            for yy in range(top - 2, max(ys) + 13):
                c.set(x + 6, yy, 20)

    def step(n):  # n staff steps below the top treble line
        return sy - 13 + 3 * n

    x = x0 + 56
    for n, kind in ((4, "q"), (2, "e"), (3, "e"), (4, "e"), (5, "e")):
        note(x, [step(n)], kind)
        x += 15
    note(x0 + 56, [step(20), step(18), step(16)], "h", dot=True)  # G, B, D in the bass
    bar = [x0 + 130, x0 + 198]
    x = bar[0] + 12
    note(x, [step(6)], "q", dot=True)
    note(x + 22, [step(5)], "e")
    note(x + 42, [step(4)], "q")
    note(bar[1] + 14, [step(3), step(5), step(7)], "h")
    paint(c, glyph_mask("{"), bar[1] + 36, sy - 4, 19)
    paint(c, glyph_mask("{"), bar[1] + 36, sy + 38, 19)
    for bx in bar:
        for yy in range(sy, sy + 61):
            c.set(bx, yy, 20)
    write(c, "Write music note by note", 160, 160, ramp(87, 3, 160, 16), big=True, edge=18, centre=True)
    write(c, "chords, repeats and key signatures - then play it", 160, 182, 16, edge=0, centre=True)
    return c


def title_3():
    c = Canvas(320, 200)
    # A keyboard of three octaves along the bottom, lit from above.
    kx, ky, kw, kh = 13, 128, 14, 52
    for k in range(21):
        x = kx + k * kw
        c.rect(x, ky, x + kw - 1, ky + kh, lambda xx, yy: 17 - (yy - ky) // 9)
        c.rect(x + kw - 1, ky, x + kw, ky + kh, 4)
    c.rect(kx, ky + kh, kx + 21 * kw, ky + kh + 3, 3)
    for k in range(21):
        if k % 7 in (0, 1, 3, 4, 5):
            x = kx + k * kw + kw - 5
            c.rect(x, ky, x + 9, ky + 32, lambda xx, yy: 1 if xx < x + 7 else 3)
    c.rect(kx - 4, ky - 6, kx + 21 * kw + 4, ky, ramp(126, 12, ky - 6, 6))
    # A large clef above it, and the words.
    ink = treble_clef_ink(60, 110, 3.0, ox=2, oy=1, pen=1.1)
    m = ink.to_mask(0.45)
    c.mask(outline(m, 1), 30 - 1, 10 - 1, 18)
    c.mask(m, 30, 10, ramp(198, 18, 10, 100))
    lines = [("Six voices", 87), ("nine FM channels", 33), ("and music that", 33), ("plays while", 33),
             ("you work", 33)]
    for i, (t, col) in enumerate(lines):
        write(c, t, 204, 14 + 21 * i, ramp(col, 3, 14 + 21 * i, 16), big=True, edge=18, centre=True)
    write(c, "Press a key", 160, 188, 16, edge=0, centre=True)
    return c
