"""The options a help text lists, or the options a manual page's OPTIONS
section lists, one a line, sorted: so the two can be compared.

  man_options.py help < HELP_TEXT
  man_options.py page < RENDERED_PAGE     (mandoc -T ascii | col -bx)

An option is -x, --word or a DOS-style /X switch, written where an option
list puts it: at the start of a line (after the indent or a "SWITCHES:"
label), or after a comma that follows another option (-h, --help).
"""
import re
import sys

OPT = r"(--?[A-Za-z][-A-Za-z]*|/[A-Za-z?])"
LINE = re.compile(r"^\s*(?:[A-Z]+:\s+)?" + OPT + r"(?=[\s:(,]|$)")
MORE = re.compile(r"^,\s*" + OPT + r"(?=[\s:(,]|$)")


def options(lines):
    found = set()
    for line in lines:
        m = LINE.match(line)
        while m:
            found.add(m.group(1))
            line = line[m.end():]
            m = MORE.match(line)
    return found


def page_section(lines):
    # The OPTIONS section: from its heading to the next heading; only the
    # tag lines of its list (five spaces in, as mandoc sets a tag).
    out, inside = [], False
    for line in lines:
        if re.match(r"^[A-Z]", line):
            inside = line.strip() == "OPTIONS"
            continue
        if inside and re.match(r"^ {5}\S", line):
            out.append(line)
    return out


def main():
    lines = sys.stdin.read().splitlines()
    if sys.argv[1] == "page":
        lines = page_section(lines)
    else:
        # The usage lines show options too, but only the list defines them.
        lines = [l for l in lines if not re.match(r"^\s*(Usage|SYNTAX):", l)]
    for o in sorted(options(lines)):
        print(o)


main()
