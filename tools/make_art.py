#!/usr/bin/env python3
"""Writes the artwork of the editor and the title program into a folder
(assets/art in the source tree):

  make_art.py OUTDIR

  editor_font.bin   the editor's font (letters, digits, music symbols, cursor)
  figure.bin        the dialogs' animated figure (15 frames)
  staff_strip.bin   the editor's picture strip under the staff (42 rows)
  help1.bin         help page 1, the editing keys (full screen)
  help2.bin         help page 2, the function keys and the chord digits
  title1.bin .. title3.bin   the title program's three pictures

Everything is drawn here in plain Python; no font or image file is read.
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import art_figure  # noqa: E402
import art_font  # noqa: E402
import art_pictures  # noqa: E402
from artlib import figure_record, font_bytes, full_screen  # noqa: E402


def pieces():
    glyphs = art_font.editor_font()
    art_font.check(glyphs)
    yield "editor_font.bin", font_bytes(glyphs)
    yield "figure.bin", figure_record(art_figure.figure_frames())
    yield "staff_strip.bin", full_screen(art_pictures.staff_strip())
    yield "help1.bin", full_screen(art_pictures.help_page(1))
    yield "help2.bin", full_screen(art_pictures.help_page(2))
    yield "title1.bin", full_screen(art_pictures.title_1())
    yield "title2.bin", full_screen(art_pictures.title_2())
    yield "title3.bin", full_screen(art_pictures.title_3())


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    os.makedirs(argv[1], exist_ok=True)
    for name, data in pieces():
        with open(os.path.join(argv[1], name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
