#!/usr/bin/env bash
# Eight writers at once, 500 commands and song changes each, against one
# playing copy: it survives, never plays a half-loaded song, and ends in the
# state that the last command asks for.
# shellcheck source=lib/common.sh
source "$(dirname "$0")/lib/common.sh"
# The copy runs its clock as fast as the emulator goes, so that each load is
# taken quickly and the run stays short.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null SDL_DISKAUDIODELAY=0
# shellcheck source=lib/player.sh
source "$(dirname "$0")/lib/player.sh"
cd "$WORK"

chords() { local p=$1 out=""; for _ in $(seq 20); do out+="$p/1,"; done; echo "${out%,}"; }
# Same layout, different pitches: a song loaded half-way would mix them.
python3 "$SONG" a.syp "0:200:$(chords 60)"
python3 "$SONG" b.syp "0:200:$(chords 72)"
python3 "$SONG" c.syp "0:200:$(chords 84)"
export LYROVANE_TRACE=$WORK/storm.trace
# Runs per writer; the sanitizer run (make check-sanitize) takes fewer, as
# every run there costs many times as much.
RUNS=${LYROVANE_STORM_RUNS:-500}

"$L" /M /R a
copy_present || { fail "no copy installed"; finish; }
owner=$(owner_pid)

writer() {
    local w=$1 i
    for i in $(seq "$RUNS"); do
        case $(((i + w) % 5)) in
        0) "$L" /M "/V:$(((i * 7 + w) % 256))" ;;
        1) "$L" /M /R ;;
        2) "$L" /M a "/V:$(((i + w) % 256))" ;;
        3) "$L" /M b ;;
        4) "$L" /M /B:5 ;;
        esac
    done
}
pids=()
for w in $(seq 8); do writer "$w" & pids+=($!); done
for p in "${pids[@]}"; do wait "$p"; done

if [ "$(owner_pid)" = "$owner" ] && pid_alive "$owner"; then
    pass "the copy survived $((8 * RUNS)) writers' runs"
else
    fail "the copy is gone or was replaced"
fi

"$L" /M c /V:77 /R
wait_until 10 sh -c "ons=\$(awk '\$2==\"reset\"{n=0} \$2==\"on\"{n++} END{print n+0}' storm.trace); [ \$ons -ge 40 ]" || true
last=$(ons_since_last_start storm.trace)
if echo "$last" | awk '$4 != 84 || $5 != 22 {bad=1} END {exit bad || NR < 20}'; then
    pass "the last song change explains the state: song c at volume 77, repeating"
else
    fail "after the storm: $(echo "$last" | sort | uniq -c | head)"
fi

# Every stretch between two song changes plays one song's pitch only.
if awk '$2=="reset"{delete seen; k=0} $2=="on" && !($4 in seen){seen[$4]=1; k++; if (k > 1) {print "mixed at: " $0; bad=1}} END{exit bad}' storm.trace; then
    pass "no half-loaded song was played"
else
    fail "a song played half-loaded"
fi
echo "song changes taken: $(grep -c ' reset$' storm.trace), notes: $(grep -c ' on ' storm.trace)"
stop_copy
finish
