#!/usr/bin/env bash
# Outputs in shared directories: a symbolic link that another real user
# planted in a sticky world-writable directory is not written through (the
# kernel's protected_symlinks rule, which a writer that follows links itself
# must apply), while the user's own links, the directory owner's, and links
# outside such directories are followed as before.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
if [ "$(id -u)" != 0 ] || ! command -v useradd >/dev/null || ! command -v setpriv >/dev/null; then
    echo "skip: a planted link needs a second real user, made with useradd as root"
    exit 77
fi
R=$BIN/lyrovane-render

# The second user, made for this run and removed at its end. useradd takes a
# lock on /etc/passwd that another test may hold for a moment.
PLANTER=lyrovane-pl$$
made=""
for _ in $(seq 20); do
    if useradd --system --no-create-home --user-group --shell /usr/sbin/nologin "$PLANTER" 2>/dev/null; then
        made=yes
        break
    fi
    sleep 0.25
done
# Everyone may reach the area (the planter too), unlike the private $WORK.
AREA=$(mktemp -d /tmp/lyrovane-shared.XXXXXX)
trap 'rm -rf "$WORK" "$AREA"; if [ -n "$made" ]; then userdel "$PLANTER" 2>/dev/null || true; fi' EXIT
[ -n "$made" ] || { echo "FAIL: useradd $PLANTER did not succeed" >&2; exit 1; }
PUID=$(id -u "$PLANTER")
as_planter() { setpriv --reuid="$PUID" --regid="$(id -g "$PLANTER")" --clear-groups -- "$@"; }
chmod 755 "$AREA"
cd "$AREA"

run() {
    set +e
    out=$(timeout 20 "$@" 2>&1)
    rc=$?
    set -e
}
check() { # what wanted-rc pattern
    if [ "$rc" = "$2" ] && grep -q -- "$3" <<<"$out"; then pass "$1"; else fail "$1: exit $rc, wanted $2 and '$3': $out"; fi
}
temps_in() { find "$@" -maxdepth 1 -regextype posix-extended -regex '.*\.[A-Za-z0-9]{6}' -printf '%p\n'; }
is_wav() { [ "$(head -c 4 "$1" 2>/dev/null)" = RIFF ]; }

# The victim's private files, and the shared directory (root's, like /tmp).
mkdir -m 700 home
cp "$SRC/assets/demo.syp" home/song.syp
printf 'private notes\n' > home/notes.txt
chmod 600 home/notes.txt
cp home/notes.txt notes.keep
mkdir -m 1777 shared

# --- a link of another user in a shared directory ------------------------------------
as_planter ln -s "$AREA/home/notes.txt" shared/out.wav
if [ "$(stat -c %u shared/out.wav)" = "$PUID" ]; then pass "the link is the planter's"; else fail "link owner $(stat -c %u shared/out.wav)"; fi
run "$R" home/song.syp -o shared/out.wav --seconds 1
check "a planted link is refused" 1 \
    "^lyrovane-render: cannot write shared/out.wav: a symbolic link of another user (uid $PUID) in a shared directory$"
if [ "$(wc -l <<<"$out")" = 1 ]; then pass "in one line"; else fail "more than one line: $out"; fi
if cmp -s home/notes.txt notes.keep && [ "$(stat -c %a home/notes.txt)" = 600 ]; then
    pass "the private file is untouched"
else
    fail "notes.txt became $(head -c 4 home/notes.txt | od -c | head -1)"
fi
if [ -L shared/out.wav ] && [ -z "$(temps_in shared home)" ]; then
    pass "nothing written, no temporary file"
else
    fail "left: $(ls -A shared home)"
fi

# At every link of a chain: the user's own link leading to the planted one.
ln -s out.wav shared/mine.wav
run "$R" home/song.syp -o shared/mine.wav --seconds 1
check "a chain through a planted link is refused at it" 1 \
    "cannot write shared/mine.wav: shared/out.wav is a symbolic link of another user (uid $PUID) in a shared directory$"
if cmp -s home/notes.txt notes.keep; then pass "the private file is untouched"; else fail "notes.txt changed"; fi

# A planted link to the song itself: the same-file check still sees through it.
as_planter ln -s "$AREA/home/song.syp" shared/song.wav
run "$R" home/song.syp -o shared/song.wav --seconds 1
check "a planted link to the song is the song" 2 "are the same file"
if cmp -s home/song.syp "$SRC/assets/demo.syp"; then pass "the song is whole"; else fail "the song changed"; fi

# --- links that are followed -------------------------------------------------------
# The user's own link in the shared directory.
ln -s ../home/own.wav shared/own.wav
run "$R" home/song.syp -o shared/own.wav --seconds 1
check "the user's own link is followed" 0 ""
if [ -L shared/own.wav ] && is_wav home/own.wav; then pass "its file is the WAV"; else fail "own.wav not written through"; fi

# A link of the directory's owner: a sticky world-writable directory of the planter's.
as_planter mkdir -m 1777 shared/team
as_planter ln -s "$AREA/home/team.wav" shared/team/out.wav
run "$R" home/song.syp -o shared/team/out.wav --seconds 1
check "the directory owner's link is followed" 0 ""
if is_wav home/team.wav; then pass "its file is the WAV"; else fail "team.wav not written through"; fi

# Outside sticky world-writable directories, as before: world-writable but not
# sticky, and the planter's own directory.
mkdir -m 777 open
as_planter ln -s "$AREA/home/open.wav" open/out.wav
mkdir -m 755 theirs
chown "$PLANTER" theirs
as_planter ln -s "$AREA/home/theirs.wav" theirs/out.wav
for d in open theirs; do
    run "$R" home/song.syp -o "$d/out.wav" --seconds 1
    check "another's link in $d/ is followed as before" 0 ""
    if is_wav "home/$d.wav"; then pass "$d/: its file is the WAV"; else fail "$d.wav not written through"; fi
done
if [ -z "$(temps_in shared shared/team open theirs home)" ]; then pass "no temporary file anywhere"; else fail "left: $(temps_in shared shared/team open theirs home)"; fi
finish
