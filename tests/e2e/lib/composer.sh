# The composer's end-to-end scripts (sourced after common.sh and window.sh).
# shellcheck shell=bash

# A composer run of the script's own: scaled by 3, a card in BLASTER, sound
# to $COMPOSER_AUDIO (dummy unless set), its recovery copies under $WORK/state, and a ZORB.EXE in
# $WORK/next that only ends, for the hand-over when it is left; the current
# directory is $WORK.
composer_sandbox() {
    export LYROVANE_SCALE=3
    export BLASTER="A220 I7 D1 T1" SDL_AUDIODRIVER=${COMPOSER_AUDIO:-dummy} XDG_STATE_HOME=$WORK/state
    unset LYROVANE_CARD LYROVANE_OPL LYROVANE_SCALE_MODE LYROVANE_BANK
    cd "$WORK" || exit 1
    mkdir -p next
    printf '#!/bin/sh\nexit 0\n' >next/ZORB.EXE
    chmod +x next/ZORB.EXE
}
