#!/usr/bin/env bash
# zkprof on large engine logs against wc -l on the same file. Two logs are generated:
#
# - runs: three processes taking turns in runs of records, each calling script functions in
#   nested pairs (call, parameter, builtin call and return, trace, return value, return) from a
#   few dozen functions in a few compiled files;
# - interleaved: five processes whose records interleave one by one in random order, every one
#   a call or a return (nested script functions as above, each calling a builtin), with one line
#   in ten noise (lines of another shape, which zkprof passes over).
#
# Each command runs RUNS times after one warm-up run (so the file is in the page cache for
# both); a row shows the median wall time and the peak memory (GNU time). zkprof runs with its
# workers and, under taskset, on one processor. Goals: zkprof at most 5 x wc -l on both logs,
# and its peak memory flat (about 5 MiB, whatever the size of the log). Last, the peak memory of
# a 256 MiB line: a log that holds one, read by zkprof on one processor and through a pipe, and
# a source that holds one, listed by zkcov (goal: about 1 x the line).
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
MIXED=$WORK/interleaved-$SIZE_MB.log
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

if [ ! -f "$MIXED" ]; then
    python3 - "$MIXED" "$SIZE_MB" <<'PY'
import random, sys
path, size = sys.argv[1], int(sys.argv[2]) * 1024 * 1024
rng = random.Random(5)
functions = [("lib%d.zkc" % (i % 5), "function_%02d" % i) for i in range(40)]
builtins = ["strlen", "substr", "array_merge", "md5"]
noise = ["-- engine restarted --", "Jan 7 2024 00:00:00.000000\t4711\tTrace", "",
         "garbage line without any fields at all", "Jan 7 2024\tbroken\tFunction Call"]
def records(pid, k):
    # The call and return records of one process, run after run: nested script functions,
    # each calling a builtin, as in the log above.
    while True:
        names = [functions[(k * 7 + j * 3) % 40] for j in range(1 + k % 4)]
        k += 5
        for file, name in names:
            yield pid, "Function Call", file, name
            builtin = builtins[(k + len(name)) % len(builtins)]
            yield pid, "External Function Call", "", builtin
            yield pid, "External Function Return", "", builtin
        for file, name in reversed(names):
            yield pid, "Function Return", file, name
streams = [records(pid, k) for k, pid in enumerate(["4711", "4712", "815", "90210", "31337"])]
written = 0
us = 0
with open(path, "w", buffering=1 << 20) as out:
    while written < size:
        block = []
        for _ in range(10000):
            us += rng.randint(1, 40)
            if rng.random() < 0.1:
                block.append(rng.choice(noise) + "\n")
                continue
            pid, kind, file, name = next(rng.choice(streams))
            s, f = divmod(us, 1000000)
            m, s = divmod(s, 60)
            h, m = divmod(m, 60)
            stamp = "Jan %d 2024 %02d:%02d:%02d.%06d" % (h // 24 % 28 + 1, h % 24, m, s, f)
            block.append("%s\t%s\t%s\t%s\tsrc/%s.zk\t%d\t%s\n"
                         % (stamp, pid, kind, file, file[:-4] or "page", 10 + len(name), name))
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

for log in "$LOG" "$MIXED"; do
    printf 'log: %s (%s MiB, %s lines)\n' "$log" "$SIZE_MB" "$(wc -l < "$log")"
    measure "wc -l" wc -l "$log"; WC=$LAST
    measure "zkprof" "$BIN_DIR/zkprof" "$log"; ZKPROF=$LAST
    measure "zkprof on one processor" taskset -c 0 "$BIN_DIR/zkprof" "$log"; ONE=$LAST
    measure "zkprof -p 1 (all filtered)" "$BIN_DIR/zkprof" -p 1 "$log"
    python3 -c "print('zkprof / wc -l: %.2f, on one processor %.2f (goal: at most 5)' % ($ZKPROF / max($WC, 0.01), $ONE / max($WC, 0.01)))"
done

LONG=$WORK/long-line.log
if [ ! -f "$LONG" ]; then
    python3 - "$LONG" "$WORK/long-line.zk" "$WORK/long-line-trace.log" <<'PY'
import sys
log, source, trace = sys.argv[1:4]
line = "x" * (256 * 1024 * 1024)
call = "Jan 2 2024 10:11:12.000013\t4711\tFunction Call\tlib.zkc\tsrc/lib.zk\t7\tf\n"
with open(log, "w") as out:
    out.write(call + line + "\n" + call.replace("Call", "Return"))
with open(source, "w") as out:
    out.write("a\n" + line + "\nb\n")
with open(trace, "w") as out:
    out.write("Jan 2 2024 10:11:12.000013\t4711\tTrace\tlib.zkc\tlong-line.zk\t2\n")
PY
fi
printf 'a 256 MiB line\n'
RUNS=1
measure "zkprof on one processor" taskset -c 0 "$BIN_DIR/zkprof" "$LONG"
measure "zkprof through a pipe" sh -c '"$0" /dev/stdin < "$1"' "$BIN_DIR/zkprof" "$LONG"
# No zkc1 on PATH: the listing marks every line, which is all that is measured here.
measure "zkcov (source line)" env PATH=/nonexistent "$BIN_DIR/zkcov" -b "$WORK" "$WORK/long-line-trace.log"
