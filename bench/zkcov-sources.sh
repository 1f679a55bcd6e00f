#!/usr/bin/env bash
# zkcov with thousands of sources: a log with one trace record for each of N sources (two-line
# files), listed with no compiler on PATH (every listing then carries the warning line). A row
# shows N, the wall time, the peak memory (GNU time) and the memory per source over the
# smallest run. Goal: the time for 50,000 sources at most 10 x the time for 5,000.
#
#   bench/zkcov-sources.sh [COUNTS...]      default counts: 5000 50000
#
# Environment: BIN_DIR (default build/release/bin of this tree), WORK (scratch directory,
# default $TMPDIR/zirk-zkcov-bench). Runs under a descriptor limit of 1024, so most sources are
# parked by the file manager and reopened for their listing.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BIN_DIR=${BIN_DIR:-$(dirname "$HERE")/build/release/bin}
WORK=${WORK:-${TMPDIR:-/tmp}/zirk-zkcov-bench}
[ -x "$BIN_DIR/zkcov" ] || { echo "zkcov-sources.sh: no zkcov in $BIN_DIR" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "zkcov-sources.sh: GNU time is missing (apt-get install time)" >&2; exit 2; }
[ $# -gt 0 ] || set -- 5000 50000

printf '%8s %9s %10s %12s\n' sources seconds peak_KiB KiB/source
first_time= first_count= first_memory=
for count in "$@"; do
    rm -rf "$WORK"
    mkdir -p "$WORK/src"
    python3 - "$WORK" "$count" <<'PY'
import os, sys
work, count = sys.argv[1], int(sys.argv[2])
with open(os.path.join(work, "many.log"), "w") as log:
    for i in range(count):
        name = "s%06d.zk" % i
        with open(os.path.join(work, "src", name), "w") as source:
            source.write("x\ny\n")
        log.write("Jan 5 2024 10:00:00.000000\t1\tTrace\tt.zkc\t%s\t2\n" % name)
PY
    ( cd "$WORK" && ulimit -n 1024 &&
      PATH=/nonexistent /usr/bin/time -o "$WORK/time" -f '%e %M' "$BIN_DIR/zkcov" -b src \
          -o out.txt many.log 2>/dev/null )
    stats=$(tail -1 "$WORK/time")
    seconds=${stats% *}
    memory=${stats#* }
    if [ -z "$first_time" ]; then
        first_time=$seconds first_count=$count first_memory=$memory
        per_source=-
    else
        per_source=$(python3 -c "print('%.2f' % (($memory - $first_memory) / ($count - $first_count)))")
    fi
    printf '%8s %9s %10s %12s\n' "$count" "$seconds" "$memory" "$per_source"
done
if [ $# -ge 2 ]; then
    python3 -c "
ratio = $seconds / max($first_time, 0.01)
print('time ratio %d / %d sources: %.1f (goal: at most %.1f)' % ($count, $first_count, ratio, $count / $first_count))"
fi
rm -rf "$WORK"
