#!/usr/bin/env bash
# zkprof on a large engine log against wc -l on the same file. The log is generated: three
# processes taking turns in runs of records, each calling script functions in nested pairs
# (call, parameter, builtin call and return, trace, return value, return) from a few dozen
# functions in a few compiled files. Each command runs RUNS times after one warm-up run (so
# the file is in the page cache for both); a row shows the median wall time and the peak
# memory (GNU time). Goals: zkprof at most 3 x wc -l, and its peak memory flat (about 5 MiB,
# whatever the size of the log).
#
#   bench/zkprof-log.sh [SIZE_MB]      default 1024
#
# Environment: BIN_DIR (default build/release/bin of this tree), WORK (scratch directory,
# default $TMPDIR/zirk-zkprof-bench; the log is kept there for later runs of the same size),
# RUNS (default 3).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BIN_DIR=${BIN_DIR:-$(dirname "$HERE")/build/release/bin}
WORK=${WORK:-${TMPDIR:-/tmp}/zirk-zkprof-bench}
RUNS=${RUNS:-3}
SIZE_MB=${1:-1024}
[ -x "$BIN_DIR/zkprof" ] || { echo "zkprof-log.sh: no zkprof in $BIN_DIR" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "zkprof-log.sh: GNU time is missing (apt-get install time)" >&2; exit 2; }

mkdir -p "$WORK"
LOG=$WORK/engine-$SIZE_MB.log
if [ ! -f "$LOG" ]; then
    python3 - "$LOG" "$SIZE_MB" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
months = ["Jan", "Feb", "Mar"]
def stamp(us):
    s, us = divmod(us, 1000000)
    m, s = divmod(s, 60)
    h, m = divmod(m, 60)
    d, h = divmod(h, 24)
    return "%s %d 2024 %02d:%02d:%02d.%06d" % (months[(d // 28) % 3], d % 28 + 1, h, m, s, us)
def run(pid, base, depth_names):
    # One run of records of one process: nested calls of the given functions.
    lines = []
    t = base
    for i, (file, name) in enumerate(depth_names):
        lines.append((t, pid, "Function Call", file, 10 + i, name)); t += 7
        lines.append((t, pid, "Function Parameter", file, 10 + i, "x")); t += 3
        lines.append((t, pid, "External Function Call", file, 11 + i, "strlen")); t += 11
        lines.append((t, pid, "External Function Return", file, 11 + i, "strlen")); t += 2
        lines.append((t, pid, "Trace", file, 12 + i, "")); t += 5
    for i, (file, name) in reversed(list(enumerate(depth_names))):
        lines.append((t, pid, "Function Return Value", file, 20 + i, "1")); t += 4
        lines.append((t, pid, "Function Return", file, 20 + i, name)); t += 13
    return lines, t
functions = [("lib%d.zkc" % (i % 5), "function_%02d" % i) for i in range(40)]
written = 0
t = 0
k = 0
with open(path, "w", buffering=1 << 20) as out:
    while written < size:
        block = []
        for pid in ("4711", "4712", "815"):
            names = [functions[(k * 7 + j * 3) % 40] for j in range(1 + k % 4)]
            lines, t = run(pid, t, names)
            k += 1
            for (us, p, kind, file, line, detail) in lines:
                text = "%s\t%s\t%s\t%s\tsrc/%s.zk\t%d" % (stamp(us), p, kind, file, file[:-4], line)
                block.append(text + ("\t" + detail if detail else "") + "\n")
        chunk = "".join(block)
        out.write(chunk)
        written += len(chunk)
PY
fi

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
measure() {  # name, command...
    local name=$1; shift
    "$@" > /dev/null 2>&1 || true
    local times= memory=
    for _ in $(seq "$RUNS"); do
        /usr/bin/time -o "$WORK/time" -f '%e %M' "$@" > /dev/null 2>&1 || true
        times+="$(tail -1 "$WORK/time" | cut -d' ' -f1)"$'\n'
        memory=$(tail -1 "$WORK/time" | cut -d' ' -f2)
    done
    local t; t=$(printf '%s' "$times" | median)
    printf '%-28s %9s s %10s KiB\n' "$name" "$t" "$memory"
    LAST=$t
}

printf 'log: %s (%s MiB, %s lines)\n' "$LOG" "$SIZE_MB" "$(wc -l < "$LOG")"
measure "wc -l" wc -l "$LOG"; WC=$LAST
measure "zkprof" "$BIN_DIR/zkprof" "$LOG"; ZKPROF=$LAST
measure "zkprof -p 1 (all filtered)" "$BIN_DIR/zkprof" -p 1 "$LOG"
python3 -c "print('zkprof / wc -l: %.2f (goal: at most 3)' % ($ZKPROF / max($WC, 0.01)))"
