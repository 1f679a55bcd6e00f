#!/usr/bin/env bash
# Compiler pipeline benchmark: zkc1, zkasm and zkc on generated workloads, beside luac5.4.
#
#   bench/pipeline.sh [SIZES...]        default sizes: 1M 10M 50M (K: KiB, M: MiB; a unit is needed)
#
# For each size the workload generator writes the same program as tag-language source (w.zk,
# of the given size) and as Lua (w.lua). Each command runs RUNS times after one warm-up run; a
# row shows the median wall time (min-max) and the median peak memory (GNU time). Then come the
# goals, each measured in this one run:
#   - zkc1 then zkasm at most 2 x luac5.4 -o /dev/null on the same program;
#   - each program's 50M time at most 5.5 x its 10M time;
#   - peak memory of zkc1 at most 1.5 x the source + 16 MiB, of zkasm at most 4 x + 16 MiB.
# Absolute times vary between machines and runs: compare ratios from one run only.
#
# Environment:
#   BIN_DIR  the built programs (default build/release/bin of this tree)
#   GEN      the workload generator (default: gen_workload.py beside this script)
#   WORK     scratch directory (default $TMPDIR/zirk-pipeline-bench)
#   RUNS     timed runs per command (default 5)
# Needs python3, luac5.4 (Debian package lua5.4) and GNU time (package time).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
BIN_DIR=${BIN_DIR:-$ROOT/build/release/bin}
WORK=${WORK:-${TMPDIR:-/tmp}/zirk-pipeline-bench}
RUNS=${RUNS:-5}
GEN=${GEN:-$HERE/gen_workload.py}

fail() { echo "pipeline.sh: $*" >&2; exit 2; }
# A size carries its unit, K (KiB) or M (MiB): a bare number would be a count of bytes, a
# workload far too small to time.
for size in $*; do
    [[ $size =~ ^[1-9][0-9]*[KkMm]$ ]] ||
        fail "size '$size' is no positive number with a unit, K (KiB) or M (MiB), as in 10M"
done
[ -f "$GEN" ] || fail "workload generator $GEN not found"
command -v python3 > /dev/null || fail "python3 is missing"
command -v luac5.4 > /dev/null || fail "luac5.4 is missing (apt-get install lua5.4)"
[ -x /usr/bin/time ] || fail "GNU time is missing (apt-get install time)"
for program in zkc zkc1 zkasm; do
    [ -x "$BIN_DIR/$program" ] || fail "$BIN_DIR/$program is not built (make build, or set BIN_DIR)"
done

mkdir -p "$WORK/lib" "$WORK/tmp"
cd "$WORK"

# measure LABEL CMD... -> one row; sets WALL (median seconds) and PEAK (median peak KiB).
measure() {
    local label=$1; shift
    local walls=$WORK/.wall peaks=$WORK/.peak t0 t1 lo hi
    : > "$walls"; : > "$peaks"
    "$@" > /dev/null 2>&1 || { echo "$label: command failed: $*" >&2; return 1; }
    for _ in $(seq "$RUNS"); do
        t0=$EPOCHREALTIME
        /usr/bin/time -a -o "$peaks" -f '%M' "$@" > /dev/null 2>&1
        t1=$EPOCHREALTIME
        awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }' >> "$walls"
    done
    read -r lo WALL hi < <(sort -g "$walls" | awk '{ v[NR] = $1 } END { print v[1], v[int((NR + 1) / 2)], v[NR] }')
    PEAK=$(sort -g "$peaks" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    awk -v l="$label" -v w="$WALL" -v lo="$lo" -v hi="$hi" -v k="$PEAK" 'BEGIN {
        printf "  %-30s %8.3f s (%.3f-%.3f) %9.1f MiB\n", l, w, lo, hi, k / 1024 }'
}

# check TEXT VALUE LIMIT -> prints the goal with its verdict.
check() {
    awk -v t="$1" -v v="$2" -v m="$3" 'BEGIN {
        printf "  %-58s %8.2f <= %8.2f  %s\n", t, v, m, (v <= m ? "ok" : "MISSED") }'
}

declare -A zkc1_time zkasm_time
sizes=("${@:-1M 10M 50M}")
for size in ${sizes[*]}; do
    python3 "$GEN" --size "$size" --out "$WORK/w$size" > /dev/null
    source_bytes=$(stat -c %s "w$size.zk")
    source_mib=$(awk -v b="$source_bytes" 'BEGIN { print b / 1048576 }')
    echo "== $size: w$size.zk $source_bytes bytes, w$size.lua $(stat -c %s "w$size.lua") bytes"
    measure "luac5.4 -o /dev/null .lua" luac5.4 -o /dev/null "w$size.lua"
    peer=$WALL
    measure "zkc1 .zk -> .zka" "$BIN_DIR/zkc1" -o "w$size.zka" "w$size.zk"
    zkc1_time[$size]=$WALL; zkc1_peak=$PEAK
    measure "zkasm .zka -> .zkc" "$BIN_DIR/zkasm" -o "w$size.zkc" "w$size.zka"
    zkasm_time[$size]=$WALL; zkasm_peak=$PEAK
    # zkc with an empty builtin directory: the workload calls no builtin function.
    measure "zkc .zk -> .zkc" env PATH="$BIN_DIR:$PATH" TMPDIR="$WORK/tmp" \
        "$BIN_DIR/zkc" -B "$WORK/lib" -o "w$size.zkc" "w$size.zk"
    pipeline=$(awk -v a="${zkc1_time[$size]}" -v b="${zkasm_time[$size]}" 'BEGIN { print a + b }')
    check "zkc1 + zkasm time / luac5.4 time" \
        "$(awk -v p="$pipeline" -v l="$peer" 'BEGIN { print p / l }')" 2
    check "zkc1 peak MiB (limit 1.5 x source + 16)" "$(awk -v k="$zkc1_peak" 'BEGIN { print k / 1024 }')" \
        "$(awk -v s="$source_mib" 'BEGIN { print 1.5 * s + 16 }')"
    check "zkasm peak MiB (limit 4 x source + 16)" "$(awk -v k="$zkasm_peak" 'BEGIN { print k / 1024 }')" \
        "$(awk -v s="$source_mib" 'BEGIN { print 4 * s + 16 }')"
    rm -f "w$size.zka" "w$size.zkc"
done

if [ -n "${zkc1_time[10M]:-}" ] && [ -n "${zkc1_time[50M]:-}" ]; then
    echo "== linearity"
    check "zkc1 50M time / 10M time" \
        "$(awk -v a="${zkc1_time[50M]}" -v b="${zkc1_time[10M]}" 'BEGIN { print a / b }')" 5.5
    check "zkasm 50M time / 10M time" \
        "$(awk -v a="${zkasm_time[50M]}" -v b="${zkasm_time[10M]}" 'BEGIN { print a / b }')" 5.5
fi
