#!/usr/bin/env bash
# zkcov with thousands of sources: a log with one trace record for each of N sources (two-line
# files), listed with no compiler on PATH (every listing then carries the warning line). The
# counts run in turn, RUNS rounds; a row shows N and the median wall, user and system seconds,
# the peak memory and the memory per source over the smallest count. Goal: the time for 50,000
# sources at most 10 x the time for 5,000.
#
#   bench/zkcov-sources.sh [COUNTS...]      default counts: 5000 50000
#
# Environment: BIN_DIR (default build/release/bin of this tree), WORK (scratch directory,
# default $TMPDIR/zirk-zkcov-bench), RUNS (default 7). Runs under a descriptor limit of 1024,
# so most sources are parked by the file manager and reopened for their listing.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BIN_DIR=${BIN_DIR:-$(dirname "$HERE")/build/release/bin}
WORK=${WORK:-${TMPDIR:-/tmp}/zirk-zkcov-bench}
RUNS=${RUNS:-7}
[ -x "$BIN_DIR/zkcov" ] || { echo "zkcov-sources.sh: no zkcov in $BIN_DIR" >&2; exit 2; }
BIN_DIR=$(cd "$BIN_DIR" && pwd)  # the runs start in $WORK
[ -x /usr/bin/time ] || { echo "zkcov-sources.sh: GNU time is missing (apt-get install time)" >&2; exit 2; }
[ $# -gt 0 ] || set -- 5000 50000

rm -rf "$WORK"
trap 'rm -rf "$WORK"' EXIT
python3 - "$BIN_DIR/zkcov" "$WORK" "$RUNS" "$@" <<'PY'
import os, resource, statistics, subprocess, sys, time

zkcov, work, runs, counts = sys.argv[1], sys.argv[2], int(sys.argv[3]), [int(c) for c in sys.argv[4:]]
for count in counts:
    directory = os.path.join(work, str(count))
    os.makedirs(os.path.join(directory, "src"))
    with open(os.path.join(directory, "many.log"), "w") as log:
        for i in range(count):
            name = "s%06d.zk" % i
            with open(os.path.join(directory, "src", name), "w") as source:
                source.write("x\ny\n")
            log.write("Jan 5 2024 10:00:00.000000\t1\tTrace\tt.zkc\t%s\t2\n" % name)

# Inherited by every run.
resource.setrlimit(resource.RLIMIT_NOFILE, (1024, 1024))

def run(count):
    directory = os.path.join(work, str(count))
    memory = os.path.join(work, "peak")
    # GNU time reports the peak of zkcov alone: a child forked from this
    # interpreter would count the interpreter's pages too.
    start = time.perf_counter()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", memory, zkcov, "-b", "src",
                                "-o", "out.txt", "many.log"], cwd=directory,
                               env={"PATH": "/nonexistent"}, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("zkcov-sources.sh: zkcov failed on %d sources (status %d)" % (count, status))
    with open(memory) as f:
        peak = int(f.read().split()[-1])
    return wall, usage.ru_utime, usage.ru_stime, peak

results = {count: [] for count in counts}
for _ in range(runs):
    for count in counts:
        results[count].append(run(count))

print("%8s %8s %8s %8s %10s %12s" % ("sources", "wall_s", "user_s", "sys_s", "peak_KiB",
                                    "KiB/source"))
first = counts[0]
medians = {}
for count in counts:
    wall, user, system, peak = (statistics.median(r[i] for r in results[count]) for i in range(4))
    medians[count] = (wall, peak)
    per_source = "-" if count == first else "%.2f" % (
        (peak - medians[first][1]) / (count - first))
    print("%8d %8.3f %8.3f %8.3f %10d %12s" % (count, wall, user, system, peak, per_source))
if len(counts) >= 2:
    last = counts[-1]
    print("time ratio %d / %d sources: %.1f (goal: at most %.1f)" % (
        last, first, medians[last][0] / medians[first][0], last / first))
PY
