#!/usr/bin/env bash
# The desktop entries validate; the icons are what tools/make_icons.sh makes
# of the artwork today; once installed, a song and a score get their types
# (by name, and a song by its first bytes) and a file manager's "open" runs
# the launcher with the file, the score through the composer's entry.
# shellcheck source-path=SCRIPTDIR
. "$(dirname "$0")/lib/common.sh"
for tool in desktop-file-validate update-mime-database update-desktop-database gio compare; do
    command -v "$tool" >/dev/null || { echo "$tool missing"; exit 77; }
done
D=$SRC/docs/desktop

for f in "$D"/*.desktop; do
    if out=$(desktop-file-validate "$f" 2>&1) && [ -z "$out" ]; then pass "valid: $(basename "$f")"; else fail "$(basename "$f"): $out"; fi
done

mkdir "$WORK/shots"
"$BIN/art-shots" "$WORK/shots" || fail "art-shots failed"
"$SRC/tools/make_icons.sh" "$WORK/shots/icon.png" "$WORK/icons" || fail "make_icons.sh failed"
diff=$(compare -metric AE "$WORK/shots/icon.png" "$SRC/docs/icon.png" null: 2>&1 || true)
if [ "$diff" = 0 ]; then pass "docs/icon.png is current"; else fail "docs/icon.png differs in $diff pixels"; fi
for n in 16 22 24 32 48 64 128 256; do
    icon=assets/icons/${n}x${n}/apps/lyrovane.png
    # Its size, and a transparent corner.
    got=$(identify -format '%wx%h %[fx:p{0,0}.a]' "$SRC/$icon" 2>&1)
    [ "$got" = "${n}x${n} 0" ] || fail "$icon: $got (want ${n}x${n}, its corner transparent)"
    diff=$(compare -metric AE "$WORK/icons/${n}x${n}/apps/lyrovane.png" "$SRC/$icon" null: 2>&1 || true)
    if [ "$diff" = 0 ]; then pass "$icon is current"; else fail "$icon differs in $diff pixels; run tools/make_icons.sh"; fi
done

# The installed tree as the desktop sees it: nothing of the real system's.
cmake --install "$BIN/.." --prefix "$WORK/inst" >/dev/null || fail "cmake --install"
S=$WORK/inst/share
if [ -f "$S/icons/hicolor/48x48/apps/lyrovane.png" ]; then pass "icon installed in hicolor"; else fail "no installed icon"; fi
update-mime-database "$S/mime" || fail "update-mime-database"
update-desktop-database "$S/applications" >/dev/null 2>&1 || fail "update-desktop-database"
export XDG_DATA_DIRS=$S XDG_DATA_HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home XDG_CONFIG_DIRS=$WORK/home
mkdir -p "$WORK/home" "$WORK/files" "$WORK/fakebin"
cp "$SRC/assets/demo.syp" "$WORK/files/demo.syp"
cp "$SRC/assets/demo.syp" "$WORK/files/DEMO.SYP"
cp "$SRC/assets/demo.syp" "$WORK/files/a-song"
cp "$SRC/assets/example.lvx" "$WORK/files/example.lvx"
while read -r name want; do
    got=$(gio info -a standard::content-type "$WORK/files/$name" | sed -n 's/.*content-type: //p')
    if [ "$got" = "$want" ]; then pass "$name is $want"; else fail "$name is [$got], wanted $want"; fi
done <<'T'
demo.syp     audio/x-lyrovane-song
DEMO.SYP     audio/x-lyrovane-song
a-song       audio/x-lyrovane-song
example.lvx  application/x-lyrovane-score
T

# A stand-in launcher that records how it was started.
printf '#!/bin/sh\necho "$@" >> "%s"\n' "$WORK/launched" >"$WORK/fakebin/lyrovane-suite"
chmod +x "$WORK/fakebin/lyrovane-suite"
export PATH=$WORK/fakebin:$PATH
while read -r type entry; do
    got=$(gio mime "$type" | sed -n 1p)
    if [[ $got == *": $entry" ]]; then pass "$type opens with $entry"; else fail "$type: $got"; fi
done <<'T'
audio/x-lyrovane-song          lyrovane-suite.desktop
application/x-lyrovane-score   lyrovane-composer.desktop
T
timeout 10 gio open "$WORK/files/a-song" "$WORK/files/example.lvx" || fail "gio open"
for _ in $(seq 50); do [ "$(wc -l <"$WORK/launched" 2>/dev/null)" = 2 ] && break; sleep 0.1; done
for want in "$WORK/files/a-song" "--composer $WORK/files/example.lvx"; do
    if grep -qxF -- "$want" "$WORK/launched"; then pass "opened: lyrovane-suite $want"; else fail "launched: $(cat "$WORK/launched")"; fi
done
finish
