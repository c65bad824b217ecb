#!/usr/bin/env bash
# Every key the composer's key handler takes is named on its help pages: the
# handler's cases (editor/ui/keys.cpp) against the text the picture
# generator writes on the two pages (tools/art_pictures.py, its writes
# recorded as it draws them).
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
command -v python3 >/dev/null || { echo "python3 missing"; exit 77; }

python3 - "$SRC" <<'PY' || fail "keys missing from the help pages"
import re
import sys

sys.dont_write_bytecode = True
src = sys.argv[1]
sys.path.insert(0, src + "/tools")
import art_pictures  # noqa: E402

# What each page writes, by colour: 88 the key column, 34 what the keys do,
# 16 the page's note lines.
keys, descs, notes = [], {}, []
real_write = art_pictures.write
page = 0


def recording_write(c, s, x, y, colour, **kw):
    if colour == 88:
        keys.append((s, (page, y)))
    elif colour == 34:
        descs[(page, y)] = s
    elif colour == 16:
        notes.append(s)
    return real_write(c, s, x, y, colour, **kw)


art_pictures.write = recording_write
for page in (1, 2):
    art_pictures.help_page(page)

# A key column: parts apart by two spaces; a part with a modifier splits at
# single spaces too, and the words after it share its modifier
# ("Shift+Up Down", "Ctrl+Z  Y").
named = set()
ctrl_rows = set()  # keys whose row says what Ctrl does with them
for text, y in keys:
    parts = []
    for part in re.split(r"\s{2,}", text.strip()):
        if len(part) > 1 and "+" in part.rstrip("+"):
            parts.extend(part.split(" "))
        else:
            parts.append(part)
    prefix = ""
    first = parts[0]
    if len(first) > 1 and "+" in first.rstrip("+"):
        prefix = first[: first.rindex("+") + 1]
    for i, p in enumerate(parts):
        name = p if i == 0 or ("+" in p and len(p) > 1) else prefix + p
        named.add(name)
        if "Ctrl" in descs.get(y, ""):
            ctrl_rows.add(name)
for line in notes:
    if line.startswith("With Ctrl,"):
        ctrl_rows.update(line[len("With Ctrl,"):].split())


def is_named(name):
    if name in named:
        return True
    # Ctrl+X told on X's row or the Ctrl line; Shift+Ctrl+X on Shift+X's.
    if "Ctrl+" in name:
        base = name.replace("Ctrl+", "")
        return base in ctrl_rows
    return False


code = open(src + "/editor/ui/keys.cpp").read()


def body(fn):
    start = code.index(fn)
    end = code.index("\n}\n", start)
    return code[start:end]


# Extended codes as the PC keyboard gives them.
EXT = {47: "/", 71: "Home", 72: "Up", 73: "PgUp", 75: "Left", 76: "keypad 5", 77: "Right", 79: "End",
       80: "Down", 81: "PgDn", 82: "Ins", 83: "Del", 115: "Ctrl+Left", 116: "Ctrl+Right", 117: "Ctrl+End",
       118: "Ctrl+PgDn", 119: "Ctrl+Home", 132: "Ctrl+PgUp", 133: "F11", 134: "F12", 135: "Shift+F11",
       136: "Shift+F12", 141: "Ctrl+Up", 143: "Ctrl+keypad 5", 145: "Ctrl+Down", 146: "Ctrl+Ins",
       147: "Ctrl+Del"}
EXT.update({59 + i: f"F{i + 1}" for i in range(10)})
# With Shift and Num Lock off the keypad digits are the arrows of their place.
PAD = {"1": "End", "2": "Down", "3": "PgDn", "4": "Left", "6": "Right", "7": "Home", "8": "Up", "9": "PgUp"}
SAME = {"=": "+", "_": "-", "\\t": "Tab", "\\\\": "\\"}


def char_name(c):
    c = SAME.get(c, c)
    return c.upper() if len(c) == 1 and c.isalpha() else c


def cases(text):
    """The case labels of a switch that do something (not a bare break)."""
    out = []
    for m in re.finditer(r"case ([0-9]+|'(?:[^'\\]|\\.)+'):(\s*break;)?", text):
        if not m.group(2):
            out.append(m.group(1))
    return out


wanted = set()
shifted = body("void shifted(")
ext_part, char_part = shifted.split("return;", 1)
for c in cases(ext_part):
    name = EXT[int(c)]
    wanted.add(name if name.startswith("Shift+") else "Shift+" + name)
for c in cases(char_part):
    c = c.strip("'")
    wanted.add("Shift+" + PAD[c] if c in PAD else char_name(c))
for c in cases(body("void extended(")):
    wanted.add(EXT[int(c)])
plain = body("void plain(")
for c in cases(plain):
    wanted.add(char_name(c.strip("'")))
m = re.search(r"c >= '(\d)' && c <= '(\d)'", plain)
wanted.update(str(d) for d in range(int(m.group(1)), int(m.group(2)) + 1))
# Handled around the dispatch: the exit question, undo and redo.
wanted.update(["Esc", "Q", "Ctrl+Z", "Ctrl+Y"])

missing = sorted(k for k in wanted if not is_named(k))
if missing:
    print("FAIL: not on the help pages: " + ", ".join(missing), file=sys.stderr)
    sys.exit(1)
print(f"ok: the {len(wanted)} keys the handler takes are all on the help pages")
PY
finish
