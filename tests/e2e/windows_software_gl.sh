#!/usr/bin/env bash
# The window programs under Xvfb, whose only OpenGL is Mesa's on the CPU,
# with their own renderer choice (no SDL_RENDER_DRIVER): none of them keeps
# an OpenGL, LLVM or a Mesa DRI driver mapped while it draws, and each still
# shows its picture; SDL_RENDER_DRIVER still gets SDL's own pick (OpenGL).
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
# shellcheck source=lib/window.sh
. "$(dirname "$0")/lib/window.sh"
needs_x numlockx import convert compare
# shellcheck source=lib/player.sh
. "$(dirname "$0")/lib/player.sh"

window_cleanup() { stop_copy; }
start_x
# The programs' own choice, not the one the other window scripts make.
unset SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION
export LYROVANE_SCALE=3 XDG_STATE_HOME=$WORK/state
unset LYROVANE_CARD LYROVANE_OPL LYROVANE_TRACE

cd "$WORK"
mkdir next
printf '#!/bin/sh\nexit 0\n' > next/KELD.EXE
cp next/KELD.EXE next/ZORB.EXE
chmod +x next/*
printf '\040\002\007\0\001\0\001\0' > SOUND.CFG
python3 "$SONG" title.syp 0:200:60/64,64/64,67/64

# The 3D driver libraries process $1 has mapped, one a line.
gl_mapped() {
    grep -oE '/[^ ]*(libGL[A-Za-z_]*\.so|libEGL[A-Za-z_]*\.so|libLLVM|libgallium|libglapi|/dri/)[^ ]*' \
        "/proc/$1/maps" 2>/dev/null | sort -u || true
}
start() { # PROGRAM ARG...: in the background, its window in W
    PATH="$WORK/next:$PATH" "$@" </dev/null >out.txt 2>err.txt &
    APID=$!
    W=$(window_of "$APID")
    [ -n "$W" ] || fail "$(basename "$1"): no window: $(cat err.txt)"
}
stop() {
    kill -9 "$APID" 2>/dev/null || true
    wait "$APID" 2>/dev/null || true
    APID=
    stop_copy
}
mean() { convert shot.png -colorspace Gray -format '%[fx:mean]' info: 2>/dev/null || echo 0; }
# The pixels in which the composer's staff differs from docs/composer.png
# (the keys of composer_window.sh).
composer_picture() {
    keys greater Right n Up Up n Up Up period r bar n 1 less F11
    sleep 0.5
    import -window "$W" shot.png 2>/dev/null || true
    compare -metric AE shot.png "$SRC/docs/composer.png" null: 2>&1 || true
}

# --- the programs' own choice ------------------------------------------------------
start "$BIN/lyrovane-composer" LVSUITE01
sleep 1
libs=$(gl_mapped "$APID")
if [ -z "$libs" ]; then pass "composer: no 3D driver mapped"; else fail "composer keeps: $(echo "$libs" | tr '\n' ' ')"; fi
diff=$(composer_picture)
if [ "$diff" = 0 ]; then pass "composer: the staff as docs/composer.png"; else fail "composer: $diff pixels differ"; fi
[ -z "$(gl_mapped "$APID")" ] || fail "composer: a 3D driver mapped while it draws"
stop

start "$BIN/lyrovane-title"
sleep 1.5 # the opening wipe
libs=$(gl_mapped "$APID")
if [ -z "$libs" ]; then pass "title: no 3D driver mapped"; else fail "title keeps: $(echo "$libs" | tr '\n' ' ')"; fi
import -window "$W" shot.png 2>/dev/null || true
m=$(mean)
if awk -v m="$m" 'BEGIN {exit !(m > 0.03)}'; then pass "title: the first picture shows ($m)"; else fail "title: a dark screen ($m)"; fi
stop

start "$BIN/lyrovane-suite"
sleep 1
libs=$(gl_mapped "$APID")
if [ -z "$libs" ]; then pass "launcher: no 3D driver mapped"; else fail "launcher keeps: $(echo "$libs" | tr '\n' ' ')"; fi
import -window "$W" shot.png 2>/dev/null || true
m=$(mean)
if awk -v m="$m" 'BEGIN {exit !(m > 0.002)}'; then pass "launcher: the menu is drawn ($m)"; else fail "launcher: a black window ($m)"; fi
stop

# --- SDL_RENDER_DRIVER asks: SDL's pick -------------------------------------------------
SDL_RENDER_DRIVER=opengl start "$BIN/lyrovane-composer" LVSUITE01
sleep 1
if gl_mapped "$APID" | grep -q libGL; then
    pass "SDL_RENDER_DRIVER=opengl: SDL's OpenGL renderer"
else
    fail "SDL_RENDER_DRIVER=opengl: no OpenGL loaded"
fi
stop
finish
