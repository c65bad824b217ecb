#!/usr/bin/env python3
"""How tmux shows one cell: reads `tmux capture-pane -e -p` on stdin and
prints the cell at ROW COL (both from 1) as `CHAR fg=F bg=B bold=0|1
reverse=0|1 blink=0|1` (F and B are SGR colour numbers 0-15, or `default`)."""
import re
import sys

SGR = re.compile(r"\x1b\[([0-9;]*)m")


def cells(line, state):
    out = []
    pos = 0
    for m in SGR.finditer(line):
        for ch in line[pos:m.start()]:
            out.append((ch, dict(state)))
        params = [int(p) if p else 0 for p in m.group(1).split(";")] if m.group(1) else [0]
        i = 0
        while i < len(params):
            p = params[i]
            if p == 0:
                state.update(fg="default", bg="default", bold=0, reverse=0, blink=0)
            elif p == 1:
                state["bold"] = 1
            elif p == 22:
                state["bold"] = 0
            elif p == 5:
                state["blink"] = 1
            elif p == 25:
                state["blink"] = 0
            elif p == 7:
                state["reverse"] = 1
            elif p == 27:
                state["reverse"] = 0
            elif 30 <= p <= 37:
                state["fg"] = p - 30
            elif 90 <= p <= 97:
                state["fg"] = p - 90 + 8
            elif p == 39:
                state["fg"] = "default"
            elif 40 <= p <= 47:
                state["bg"] = p - 40
            elif 100 <= p <= 107:
                state["bg"] = p - 100 + 8
            elif p == 49:
                state["bg"] = "default"
            elif p in (38, 48) and i + 2 < len(params) and params[i + 1] == 5:
                state["fg" if p == 38 else "bg"] = params[i + 2]
                i += 2
            i += 1
        pos = m.end()
    for ch in line[pos:]:
        out.append((ch, dict(state)))
    return out


def main():
    row, col = int(sys.argv[1]), int(sys.argv[2])
    state = dict(fg="default", bg="default", bold=0, reverse=0, blink=0)
    lines = sys.stdin.read().split("\n")
    for r, line in enumerate(lines, 1):
        row_cells = cells(line, state)
        if r == row:
            if col > len(row_cells):
                print("  fg=default bg=default bold=0 reverse=0 blink=0")
                return
            ch, st = row_cells[col - 1]
            print(f"{ch} fg={st['fg']} bg={st['bg']} bold={st['bold']} reverse={st['reverse']} blink={st['blink']}")
            return


main()
