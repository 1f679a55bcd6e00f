#!/usr/bin/env bash
# Download benchmark: the network client (zk_download) beside `curl -o /dev/null` fetching the
# same 1 GiB file from a local server, plain (Python's http.server) and over TLS
# (`openssl s_server -WWW` with a certificate made here); then responses that cost many small
# reads: 1 MiB in chunks of 16 and of 256 bytes over TLS (`openssl s_server -HTTP`, which sends
# a prepared response file as it is), and a 256 KiB head before a small body, plain (a Python
# one-liner that sends the same kind of file).
#
#   bench/download.sh [SIZE]            default size: 1G (any size `truncate -s` takes)
#
# Each command runs RUNS times after one warm-up run; a row shows the median wall time and the
# spread (min-max). Goals: for the large file, per transport, zk_download's median at most
# 1.2 x curl's; for the small reads, at most 1.5 x. Both fetch from the same server process, so
# the server's own speed counts for both; compare ratios from one run only. Loopback only;
# every server started here is stopped on exit.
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

# Whole responses, sent as they are: 1 MiB of body in chunks of 16 and 256 bytes, and a head of
# 256 KiB (short header lines) before a body of 1 KiB.
python3 - "$WORK/files" <<'PYTHON'
import sys
folder = sys.argv[1]
body = bytes(range(256)) * 4096
for size in (16, 256):
    with open(f"{folder}/chunk{size}.http", "wb") as out:
        out.write(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
        for at in range(0, len(body), size):
            piece = body[at:at + size]
            out.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
        out.write(b"0\r\n\r\n")
with open(f"{folder}/head256k.http", "wb") as out:
    out.write(b"HTTP/1.1 200 OK\r\nContent-Length: 1024\r\n")
    for line in range(256 * 1024 // 32 - 2):
        out.write(b"X-Filler-%06d: %012d\r\n" % (line, line))
    out.write(b"\r\n" + b"b" * 1024)
PYTHON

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
raw_tls_port=$(free_port)
(cd "$WORK/files" && exec openssl s_server -accept "127.0.0.1:$raw_tls_port" \
    -cert "$WORK/leaf.pem" -key "$WORK/leaf.key" -HTTP -quiet >/dev/null 2>&1) &
pids+=($!)
# Plain: answers every request for /NAME with the file NAME as it is, then closes.
raw_port=$(free_port)
python3 -c '
import socketserver, sys
folder, port = sys.argv[1], int(sys.argv[2])
class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        target = self.rfile.readline().split()[1].decode()
        while self.rfile.readline() not in (b"\r\n", b"\n", b""):
            pass
        with open(folder + target, "rb") as f:
            self.wfile.write(f.read())
socketserver.ThreadingTCPServer.allow_reuse_address = True
socketserver.ThreadingTCPServer(("127.0.0.1", port), Handler).serve_forever()
' "$WORK/files" "$raw_port" >/dev/null 2>&1 &
pids+=($!)
wait_for_port "$http_port"
wait_for_port "$tls_port"
wait_for_port "$raw_tls_port"
wait_for_port "$raw_port"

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

# The client must deliver every byte (|expected|) before it is timed.
check_client() {
    local expected=$1 got
    shift
    got=$("$CLIENT" "$@")
    if [ "$got" != "200 $expected" ]; then
        echo "download.sh: zk_download $1 gave '$got', wanted '200 $expected'" >&2
        exit 1
    fi
}

# Times curl and zk_download on one URL and prints their rows and the ratio against |goal|.
compare() {
    local label=$1 goal=$2 url=$3 ca=$4
    local curl_args=(-s -o /dev/null) zk_args=("$url")
    if [ -n "$ca" ]; then
        curl_args+=(--cacert "$ca")
        zk_args+=("$ca")
    fi
    read -r curl_median curl_min curl_max < <(measure curl "${curl_args[@]}" "$url")
    read -r zk_median zk_min zk_max < <(measure "$CLIENT" "${zk_args[@]}")
    printf '%-12s %-12s %10s %20s\n' "$label" curl "$curl_median" "$curl_min-$curl_max"
    printf '%-12s %-12s %10s %20s\n' "$label" zk_download "$zk_median" "$zk_min-$zk_max"
    ratio=$(awk -v z="$zk_median" -v c="$curl_median" 'BEGIN { printf "%.3f", z / c }')
    verdict=ok
    if awk -v r="$ratio" -v g="$goal" 'BEGIN { exit !(r > g) }'; then verdict=MISSED; status=1; fi
    printf '%-12s goal zk_download <= %s x curl: %.2f x  %s\n' "$label" "$goal" "$ratio" "$verdict"
}

status=0
printf '%-12s %-12s %10s %20s\n' case program median min-max
check_client "$bytes" "http://127.0.0.1:$http_port/big.bin"
compare plain 1.2 "http://127.0.0.1:$http_port/big.bin" ""
check_client "$bytes" "https://localhost:$tls_port/big.bin" "$WORK/ca.pem"
compare tls 1.2 "https://localhost:$tls_port/big.bin" "$WORK/ca.pem"
for size in 16 256; do
    url="https://localhost:$raw_tls_port/chunk$size.http"
    check_client 1048576 "$url" "$WORK/ca.pem"
    compare "tls-chunk$size" 1.5 "$url" "$WORK/ca.pem"
done
check_client 1024 "http://127.0.0.1:$raw_port/head256k.http"
compare plain-head 1.5 "http://127.0.0.1:$raw_port/head256k.http" ""
exit $status
