# A real second user for the tests that need one (sourced after common.sh).
# shellcheck shell=bash
#
#   second_user PREFIX   makes the user PREFIX-PID (no home, no login) or
#                        skips the script (exit 77) when it cannot (not root,
#                        no useradd, userdel or setpriv); sets OTHER and
#                        OUID, and as_other runs a command as that user.
#   second_user_remove   takes the user away (the script's EXIT trap calls it).

# Other tests may be adding users at the same time: /etc/passwd is locked
# meanwhile, so each call is tried again for a while.
retry() { for _ in $(seq 50); do "$@" 2>/dev/null && return 0; sleep 0.1; done; return 1; }

second_user() {
    if [ "$(id -u)" != 0 ]; then
        echo "skip: a second real user is made with useradd, which needs root"
        exit 77
    fi
    local tool
    for tool in useradd userdel setpriv; do
        command -v "$tool" >/dev/null || { echo "skip: no $tool"; exit 77; }
    done
    OTHER=$1-$$
    retry useradd -M -N -s /usr/sbin/nologin "$OTHER" || { echo "FAIL: useradd $OTHER" >&2; exit 1; }
    OUID=$(id -u "$OTHER")
}
as_other() { setpriv --reuid="$OUID" --regid="$(id -g "$OTHER")" --clear-groups -- "$@"; }
second_user_remove() { retry userdel "$OTHER" || echo "could not remove user $OTHER" >&2; }
