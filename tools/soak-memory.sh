#!/usr/bin/env bash
# Memory under load: runs the real program on the box simulator with 64 lines, drives short
# calls on every line with phboxctl until the database holds CALLS call rows, and prints the
# program's resident memory (VmRSS) at the start and every STEP calls.
#
#   tools/soak-memory.sh [CALLS [STEP]]        (defaults: 100000 and 10000)
#
# PROGRAM_DIR (default build/program) is copied into a temporary folder with a fresh database;
# the build folder is left untouched. Calls are kept short (about two polling ticks each): an
# outgoing call, then an answered incoming one with a caller number, in turn; every 16th call
# of a line rings unanswered (a missed-call row). minvoc is 2, so the short recordings are
# removed again and the disk does not fill; every call still writes its row.
set -euo pipefail

CALLS="${1:-100000}"
STEP="${2:-10000}"
LINES=64
HERE="$(cd "$(dirname "$0")/.." && pwd)"
PROGRAM_DIR="${PROGRAM_DIR:-$HERE/build/program}"
# A little more than one polling tick (600 ms), so that each step of a call is seen.
PACE_MS="${PACE_MS:-650}"

for tool in sqlite3 "$PROGRAM_DIR/vodrel" "$PROGRAM_DIR/vodrel-mkdb" "$PROGRAM_DIR/phboxctl"; do
    if ! command -v "$tool" >/dev/null; then
        echo "soak-memory: $tool is missing (build first; sqlite3 comes with the sqlite3 package)" >&2
        exit 1
    fi
done

WORK="$(mktemp -d "${TMPDIR:-/tmp}/vodrel-soak.XXXXXX")"
PROGRAM="$WORK/program"
mkdir "$PROGRAM"
# Everything of the program folder but its data: database, recordings, settings, socket.
find "$PROGRAM_DIR" -mindepth 1 -maxdepth 1 ! -name 'vodrel.mdb*' ! -name 'wav[0-9]*' \
    ! -name 'vodrel.ini' ! -name '*.sock' -exec cp -a {} "$PROGRAM/" \;
"$PROGRAM/vodrel-mkdb" "$PROGRAM" >/dev/null
printf '[basicsave]\nminvoc=2\n' >"$PROGRAM/vodrel.ini"
DB="$PROGRAM/vodrel.mdb"

export QT_QPA_PLATFORM=offscreen
export PHBOX_SIM_LINES=$LINES
export PHBOX_SIM_SOCKET="$WORK/sim.sock"
unset PHBOX_SIM_DEMO

PIDS=()
PROGRAM_PID=""
cleanup() {
    touch "$WORK/stop"
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    if [ -n "$PROGRAM_PID" ]; then
        kill -- "-$PROGRAM_PID" 2>/dev/null || true
        wait "$PROGRAM_PID" 2>/dev/null || true
    fi
    if [ -z "${KEEP:-}" ]; then
        rm -rf "$WORK"
    else
        echo "soak-memory: kept $WORK"
    fi
}
trap cleanup EXIT INT TERM

# SOAK_WRAPPER runs the program under a tool, e.g. SOAK_WRAPPER="heaptrack -o /tmp/soak";
# the memory figures are then the tool's, not the program's.
# In a session of its own, so that the program goes with its wrapper at the end.
setsid ${SOAK_WRAPPER:-} "$PROGRAM/vodrel" >"$WORK/program.log" 2>&1 &
PROGRAM_PID=$!
for _ in $(seq 600); do
    [ -S "$PHBOX_SIM_SOCKET" ] && break
    sleep 0.1
done
if [ ! -S "$PHBOX_SIM_SOCKET" ]; then
    echo "soak-memory: the program did not start the simulator; its output:" >&2
    cat "$WORK/program.log" >&2
    exit 1
fi

rows() {
    sqlite3 -readonly "$DB" 'SELECT count(*) FROM TELEPHONE' 2>/dev/null || echo 0
}
rss_kb() {
    awk '/^VmRSS:/ {print $2}' "/proc/$PROGRAM_PID/status"
}

START=$(date +%s)
report() {  # calls rss_kb
    awk -v c="$1" -v kb="$2" -v s=$(($(date +%s) - START)) \
        'BEGIN { printf "%8d %10d %9.1f %8d\n", c, kb, kb / 1024, s }'
}
printf '%8s %10s %9s %8s\n' calls rss_kb rss_mb seconds
report 0 "$(rss_kb)"
# One script per line, run over and over until the row count is reached.
for ((line = 0; line < LINES; line++)); do
    script="$WORK/line$line.txt"
    {
        for ((call = 0; call < 16; call++)); do
            number="13$(printf '%03d%06d' "$line" "$call")"
            if ((call == 15)); then
                # Rings, then stops: the program writes a missed-call row 4 s after the last ring.
                echo "ring $line $number"
                echo "wait 1500"
                echo "stopring $line"
                echo "wait 4800"
            elif ((call % 2 == 0)); then
                echo "offhook $line"
                echo "wait $PACE_MS"
                echo "onhook $line"
                echo "wait $PACE_MS"
            else
                echo "ring $line $number"
                echo "wait $PACE_MS"
                echo "offhook $line"
                echo "wait $PACE_MS"
                echo "onhook $line"
                echo "wait $PACE_MS"
            fi
        done
    } >"$script"
    (
        # Lines start a little apart, so that their calls spread over the polling ticks.
        sleep "0.$((line * 15 % 100))"
        while [ ! -e "$WORK/stop" ]; do
            "$PROGRAM/phboxctl" script "$script" >/dev/null 2>>"$WORK/driver.log" || sleep 1
        done
    ) &
    PIDS+=($!)
done

next=$STEP
while :; do
    sleep 2
    if ! kill -0 "$PROGRAM_PID" 2>/dev/null; then
        echo "soak-memory: the program ended; its output:" >&2
        cat "$WORK/program.log" >&2
        exit 1
    fi
    count=$(rows)
    if ((count >= next)); then
        report "$count" "$(rss_kb)"
        next=$(((count / STEP + 1) * STEP))
    fi
    if ((count >= CALLS)); then
        break
    fi
done
