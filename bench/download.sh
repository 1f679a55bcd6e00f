#!/usr/bin/env bash
# Download benchmark: the network client (zk_download) beside `curl -o /dev/null` fetching the
# same 1 GiB file from a local server, plain (Python's http.server) and over TLS
# (`openssl s_server -WWW` with a certificate made here).
#
#   bench/download.sh [SIZE]            default size: 1G (any size `truncate -s` takes)
#
# Each command runs RUNS times after one warm-up run; a row shows the median wall time and the
# spread (min-max). Goal, per transport: zk_download's median at most 1.2 x curl's. Both fetch
# from the same server process, so the server's own speed counts for both; compare ratios from
# one run only. Loopback only; every server started here is stopped on exit.
#
# Environment:
#   BIN_DIR  the built zk_download (default build/release/bin of this tree; `make bench` or
#            `cmake --build build/release --target zk_download` builds it)
#   WORK     scratch directory (default $TMPDIR/zirk-download-bench)
#   RUNS     timed runs per command (default 3)
# Needs python3, openssl and curl (Debian packages of the same names).
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$HERE")
BIN_DIR=${BIN_DIR:-$ROOT/build/release/bin}
WORK=${WORK:-${TMPDIR:-/tmp}/zirk-download-bench}
RUNS=${RUNS:-3}
SIZE=${1:-1G}
CLIENT=$BIN_DIR/zk_download

for tool in python3 openssl curl; do
    command -v "$tool" >/dev/null || { echo "download.sh: $tool is not installed" >&2; exit 1; }
done
[ -x "$CLIENT" ] || { echo "download.sh: $CLIENT not built" >&2; exit 1; }

rm -rf "$WORK"
mkdir -p "$WORK/files"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

truncate -s "$SIZE" "$WORK/files/big.bin"
bytes=$(stat -c %s "$WORK/files/big.bin")

# A CA and a leaf for localhost, made for this run.
(
    cd "$WORK"
    ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${ec[@]}" -subj /CN=BenchCA -days 2 -keyout ca.key -out ca.pem 2>/dev/null
    openssl req -new "${ec[@]}" -subj /CN=localhost -keyout leaf.key -out leaf.csr 2>/dev/null
    echo "subjectAltName=DNS:localhost,IP:127.0.0.1" > leaf.ext
    openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 1 -days 2 \
        -extfile leaf.ext -out leaf.pem 2>/dev/null
)

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
wait_for_port() {
    for _ in $(seq 1 200); do
        if python3 -c "import socket, sys; socket.create_connection(('127.0.0.1', $1), 1)" \
            2>/dev/null; then return 0; fi
        sleep 0.05
    done
    echo "download.sh: nothing listens on port $1" >&2
    exit 1
}

http_port=$(free_port)
python3 -m http.server --bind 127.0.0.1 --directory "$WORK/files" "$http_port" \
    >/dev/null 2>&1 &
pids+=($!)
tls_port=$(free_port)
(cd "$WORK/files" && exec openssl s_server -accept "127.0.0.1:$tls_port" \
    -cert "$WORK/leaf.pem" -key "$WORK/leaf.key" -WWW -quiet >/dev/null 2>&1) &
pids+=($!)
wait_for_port "$http_port"
wait_for_port "$tls_port"

# Median and spread of RUNS timed runs of a command (after a warm-up run), in seconds.
measure() {
    "$@" >/dev/null
    local times=()
    for _ in $(seq 1 "$RUNS"); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END {
        printf "%.3f %.3f %.3f\n", t[int((NR + 1) / 2)], t[1], t[NR] }'
}

# The client must deliver every byte before it is timed.
check_client() {
    local got
    got=$("$CLIENT" "$@")
    if [ "$got" != "200 $bytes" ]; then
        echo "download.sh: zk_download $1 gave '$got', wanted '200 $bytes'" >&2
        exit 1
    fi
}

status=0
printf '%-6s %-12s %10s %20s\n' transport program median min-max
for transport in plain tls; do
    if [ "$transport" = plain ]; then
        url="http://127.0.0.1:$http_port/big.bin"
        check_client "$url"
        read -r curl_median curl_min curl_max < <(measure curl -s -o /dev/null "$url")
        read -r zk_median zk_min zk_max < <(measure "$CLIENT" "$url")
    else
        url="https://localhost:$tls_port/big.bin"
        check_client "$url" "$WORK/ca.pem"
        read -r curl_median curl_min curl_max < \
            <(measure curl -s --cacert "$WORK/ca.pem" -o /dev/null "$url")
        read -r zk_median zk_min zk_max < <(measure "$CLIENT" "$url" "$WORK/ca.pem")
    fi
    printf '%-6s %-12s %10s %20s\n' "$transport" curl "$curl_median" "$curl_min-$curl_max"
    printf '%-6s %-12s %10s %20s\n' "$transport" zk_download "$zk_median" "$zk_min-$zk_max"
    ratio=$(awk -v z="$zk_median" -v c="$curl_median" 'BEGIN { printf "%.3f", z / c }')
    verdict=ok
    if awk -v r="$ratio" 'BEGIN { exit !(r > 1.2) }'; then verdict=MISSED; status=1; fi
    printf '%-6s goal zk_download <= 1.2 x curl: %.2f x  %s\n' "$transport" "$ratio" "$verdict"
done
exit $status
