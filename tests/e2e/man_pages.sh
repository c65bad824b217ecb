#!/usr/bin/env bash
# Every installed program has a manual page, mandoc finds no fault in any
# page, and each page lists the options its program's help lists.
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/lib/common.sh"
command -v mandoc >/dev/null || { echo "mandoc missing"; exit 77; }
export LYROVANE_INSTANCE="e2e-man-$$" BLASTER="A220 I7 D1 T1"
MAN=$SRC/docs/man

# page | program in build/bin | how it shows its help ("-": it has none)
PAGES="
lyrovane          lyrovane         /?
lyrovane-setup    lyrovane-setup            -
lyrovane-composer lyrovane-composer         --help
lyrovane-title    lyrovane-title            --help
lyrovane-render   lyrovane-render  --help
lyrovane-import   lyrovane-import  --help
lyrovane-score    lyrovane-score   --help
lyrovane-suite    lyrovane-suite   --help
"
program_of() { echo "$PAGES" | awk -v p="$1" '$1 == p {print $2}'; }
page_of() { echo "$PAGES" | awk -v b="$1" '$2 == b {print $1}'; }

for f in "$MAN"/*.[0-9]; do
    if out=$(mandoc -T lint -W warning "$f" 2>&1); then pass "lint: $(basename "$f")"; else fail "lint: $out"; fi
done

# What an install puts in bin/ and share/man.
cmake --install "$BIN/.." --prefix "$WORK/inst" >/dev/null || fail "cmake --install"
for prog in "$WORK"/inst/bin/*; do
    name=$(basename "$prog")
    page=$(page_of "$name")
    if [ -n "$page" ] && [ -f "$WORK/inst/share/man/man1/$page.1.gz" ]; then
        pass "$name has its page $page(1) installed"
    else
        fail "installed program $name has no page (table entry: [$page])"
    fi
done
if [ -f "$WORK/inst/share/man/man3/lvlibx.3.gz" ]; then pass "lvlibx(3) installed"; else fail "lvlibx(3) not installed"; fi
if [ -f "$WORK/inst/share/man/man5/lyrovane.5.gz" ]; then pass "lyrovane(5), the files, installed"; else fail "lyrovane(5) not installed"; fi
# Every page's SEE ALSO names every other page of the suite.
all_pages=$(for f in "$MAN"/*.[0-9]; do b=$(basename "$f"); echo "${b%.*}(${b##*.})"; done)
for f in "$MAN"/*.[0-9]; do
    b=$(basename "$f")
    see=$(mandoc -T ascii "$f" | col -bx | sed -n '/^SEE ALSO/,/^[A-Z]/p' | tr -s ' ,\n' ' ')
    missing=""
    for other in $all_pages; do
        [ "$other" = "${b%.*}(${b##*.})" ] && continue
        case " $see " in *" $other "*) ;; *) missing="$missing $other" ;; esac
    done
    if [ -z "$missing" ]; then pass "$b: SEE ALSO names every other page"; else fail "$b: SEE ALSO lacks$missing"; fi
done
if man -l "$WORK/inst/share/man/man1/lyrovane.1.gz" 2>/dev/null | grep -q "background player"; then
    pass "man -l reads the installed page"
else
    fail "man -l cannot read the installed lyrovane.1.gz"
fi

# Options: the help's list and the page's OPTIONS section name the same ones.
opts() { python3 "$SRC/tests/e2e/lib/man_options.py" "$1"; }
while read -r page prog help; do
    [ -n "$page" ] || continue
    [ -f "$MAN/$page.1" ] || { fail "no page $page.1 for $prog"; continue; }
    shown=$(mandoc -T ascii "$MAN/$page.1" | col -bx | opts page)
    if [ "$help" = - ]; then
        listed=""
    else
        if ! text=$(cd "$WORK" && timeout 10 "$BIN/$prog" "$help" </dev/null 2>&1) || [ -z "$text" ]; then
            fail "$prog $help gave no help"
        fi
        listed=$(opts help <<<"$text")
    fi
    if [ "$shown" = "$listed" ]; then
        pass "$page(1) lists the options of $prog $help: $(echo "$listed" | tr '\n' ' ')"
    else
        fail "$page(1) and $prog $help differ: $(diff <(echo "$listed") <(echo "$shown") | grep '^[<>]' | tr '\n' ' ')"
    fi
done <<<"$PAGES"

# The player's long option is no switch of its fixed help, so the page shows
# it in its synopsis and a section of its own.
page=$(mandoc -T ascii "$MAN/lyrovane.1" | col -bx)
if grep -q '^     lyrovane --status \[--json\]$' <<<"$page" && grep -q '^STATUS$' <<<"$page"; then
    pass "lyrovane(1) shows --status [--json]"
else
    fail "lyrovane(1) does not show lyrovane --status [--json] and its section"
fi

# lvlibx(3) names every call the header declares in its synopsis.
synopsis=$(mandoc -T ascii "$MAN/lvlibx.3" | col -bx | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p')
sed -n 's/^LVLIBX_API .*[ *]\(lv_[a-z_]*\)(.*/\1/p' "$SRC/lvlibx/lvlibx.h" | sort >"$WORK/calls"
grep -o 'lv_[a-z_]*(' <<<"$synopsis" | tr -d '(' | sort >"$WORK/shown"
if cmp -s "$WORK/calls" "$WORK/shown"; then
    pass "lvlibx(3) shows the $(wc -l <"$WORK/calls") calls of the header"
else
    fail "lvlibx(3)'s synopsis and lvlibx.h differ: $(diff "$WORK/calls" "$WORK/shown" | grep '^[<>]' | tr '\n' ' ')"
fi
finish
