#!/usr/bin/env bash
# bash completion as a shell gives it: the installed file found by
# bash-completion's own loader for every program, then what a Tab offers
# after a partial word (the player's switches and songs, the tools' options
# from their help, a core's names, files of the kind a tool reads).
# shellcheck source=lib/common.sh
. "$(dirname "$0")/lib/common.sh"
LOADER=/usr/share/bash-completion/bash_completion
[ -f "$LOADER" ] || { echo "bash-completion missing"; exit 77; }
cmake --install "$BIN/.." --prefix "$WORK/inst" >/dev/null || fail "cmake --install"
mkdir "$WORK/here"
cd "$WORK/here"
touch My.SYP other.syp notes.txt tune.mid score.lvx
mkdir sub

# Completes the words given (the last one partial) in a fresh bash with the
# installed programs first on PATH; prints the offers one a line.
offers() {
    # shellcheck disable=SC2016 # the script is for the inner bash
    env -i HOME="$WORK" PATH="$WORK/inst/bin:/usr/bin:/bin" XDG_DATA_DIRS="$WORK/inst/share:/usr/share" \
        bash --norc -c '
        . "$0"
        cmd=$1
        _completion_loader "$cmd" 2>/dev/null
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        spec=$(complete -p "$cmd" 2>/dev/null) || { echo "NO-COMPLETION"; exit; }
        fn=$(sed -n "s/.*-F \([^ ]*\).*/\1/p" <<<"$spec")
        if [ -n "$fn" ]; then
            "$fn" "$cmd" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            printf "%s\n" "${COMPREPLY[@]}"
        else
            # shellcheck disable=SC2016
            words=$(sed -n "s/.*-W '"'"'\([^'"'"']*\)'"'"'.*/\1/p" <<<"$spec")
            compgen -W "$words" -- "${COMP_WORDS[COMP_CWORD]}"
        fi' "$LOADER" "$@" | sort
}
check() { # what, expected offers (space-separated, sorted), words...
    local what=$1 want=$2; shift 2
    local got
    got=$(offers "$@" | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" = "$want" ]; then pass "$what"; else fail "$what: [$got], not [$want]"; fi
}

for p in lyrovane lyrovane-composer lyrovane-title lyrovane-setup lyrovane-suite lyrovane-render lyrovane-import lyrovane-score; do
    if [ "$(offers "$p" --ver)" = --version ]; then pass "$p: --ver completes to --version"; else fail "$p: $(offers "$p" --ver)"; fi
done
check "player switches" "/? /A /B: /F /M /Q /R /S: /V:" lyrovane /r /
check "player switch, first letters" "/V:" lyrovane /v
check "player songs here and installed" "demo" lyrovane dem
check "player songs without regard to case" "My" lyrovane M
check "--status takes --json" "--json" lyrovane --status --
check "render options from its help" "--core" lyrovane-render song.syp --co
check "render cores" "ken nuked satoh woody" lyrovane-render song.syp --core ""
check "import reads MIDI files" "sub tune.mid" lyrovane-import ""
check "score reads scores" "score.lvx sub" lyrovane-score ""
check "render's -o takes any file" "My.SYP notes.txt other.syp score.lvx sub tune.mid" lyrovane-render x.syp -o ""
finish
