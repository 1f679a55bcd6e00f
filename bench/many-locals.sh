#!/bin/sh
# zkasm on one variable table of many locals: assembly texts of 0.2, 0.4, 0.8 and 1.6 million
# `.local` lines in one function, made here at run time, each assembled once; prints the user
# and wall time of each and the ratio to the size before. The table must grow in time linear in
# its entries: the goal is at most 2.5 x the time per doubling.
#
#   BIN_DIR=build/release/bin bench/many-locals.sh [counts...]
set -eu
BIN_DIR=${BIN_DIR:-build/release/bin}
ZKASM="$BIN_DIR/zkasm"
[ -x "$ZKASM" ] || { echo "no $ZKASM (build zkasm first)" >&2; exit 1; }
[ $# -gt 0 ] || set -- 200000 400000 800000 1600000
work=$(mktemp -d "${TMPDIR:-/tmp}/zk_locals.XXXXXX")
trap 'rm -rf "$work"' EXIT
previous=""
worst=0
for count in "$@"; do
    awk -v n="$count" 'BEGIN {
        print ".string\ts_0\t\"locals.zk\""
        print "\tsourcefile\ts_0"
        for (i = 0; i < n; i++) printf ".local\tl_%d\t\"v%d\"\n", i, i
        for (i = 0; i < n; i += 1000) printf "\tpushl\tl_%d\n\tpop\n", i
        print "; end of compiled file"
    }' > "$work/locals.zka"
    /usr/bin/time -f "%U %e" -o "$work/time" "$ZKASM" -o "$work/locals.zkc" "$work/locals.zka"
    read -r user wall < "$work/time"
    if [ -n "$previous" ]; then
        ratio=$(awk -v a="$user" -v b="$previous" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
        worst=$(awk -v a="$ratio" -v b="$worst" 'BEGIN { print (a > b ? a : b) }')
        echo "$count locals: user $user s, wall $wall s, $ratio x the size before"
    else
        echo "$count locals: user $user s, wall $wall s"
    fi
    previous=$user
done
echo "largest ratio per doubling: $worst (goal 2.5)"
