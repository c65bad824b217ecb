#!/usr/bin/env python3
"""Writes the artwork of the editor and the title program into a folder
(assets/art in the source tree):

  make_art.py OUTDIR

  editor_font.bin   the editor's font (letters, digits, music symbols, cursor)

Everything is drawn here in plain Python; no font or image file is read.
"""
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import art_font  # noqa: E402
from artlib import font_bytes  # noqa: E402


def pieces():
    glyphs = art_font.editor_font()
    art_font.check(glyphs)
    yield "editor_font.bin", font_bytes(glyphs)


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
