#!/usr/bin/env bash
# Throughput of the download manager against the curl command-line tool: both
# fetch the same 256 MiB file from a loopback server, in turns, PAIRS times
# (default 5), each writing to disk. Prints each pair, then as its last line
# the median of the per-pair ratios of throughput (above 1: the manager is faster).
# With TLS=1 both fetch it over HTTPS, the server's certificate from an authority
# made for the run, which both trust (the manager through VEXLIN_CA_FILE).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
pairs="${PAIRS:-5}"
size=$((256 * 1024 * 1024))

cmake --build "$build" --target bench_download_server bench_fdl_download >/dev/null

work=$(mktemp -d)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# An authority and its certificate for 127.0.0.1, in $work.
make_certificates() {
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 \
    -subj "/CN=bench authority" -keyout "$work/authority.key" -out "$work/authority.pem" 2>/dev/null
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=127.0.0.1" \
    -keyout "$work/server.key" -out "$work/server.csr" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\n' >"$work/server.ext"
  openssl x509 -req -in "$work/server.csr" -CA "$work/authority.pem" \
    -CAkey "$work/authority.key" -CAcreateserial -days 1 -extfile "$work/server.ext" \
    -out "$work/server.pem" 2>/dev/null
}

scheme=http
server_args=("$size")
if [ "${TLS:-0}" = 1 ]; then
  make_certificates
  scheme=https
  server_args+=("$work/server.pem" "$work/server.key")
fi
"$build/bench/bench_download_server" "${server_args[@]}" >"$work/port" &
server_pid=$!
for _ in $(seq 200); do
  [ -s "$work/port" ] && break
  sleep 0.05
done
url="$scheme://127.0.0.1:$(head -n 1 "$work/port")/file"

run_fdl() {
  VEXLIN_CA_FILE="$work/authority.pem" "$build/bench/bench_fdl_download" "$url" "$work/" fdl.bin
}
run_curl() {
  curl -sS --cacert "$work/authority.pem" -o "$work/curl.bin" -w '%{time_total}' "$url"
}

ratios=()
for pair in $(seq "$pairs"); do
  # Alternate which goes first, so that neither always meets a warmer cache.
  if [ $((pair % 2)) -eq 1 ]; then
    fdl_seconds=$(run_fdl)
    curl_seconds=$(run_curl)
  else
    curl_seconds=$(run_curl)
    fdl_seconds=$(run_fdl)
  fi
  for file in fdl.bin curl.bin; do
    if [ "$(stat -c %s "$work/$file")" -ne "$size" ]; then
      echo "$file is not $size bytes long" >&2
      exit 1
    fi
  done
  rm -f "$work/fdl.bin" "$work/curl.bin"
  # Same size each time: the throughput ratio is the inverse ratio of the times.
  ratio=$(awk -v fdl="$fdl_seconds" -v curl="$curl_seconds" 'BEGIN { printf "%.4f", curl / fdl }')
  printf 'pair %d: fdl %.3f s, curl %.3f s, ratio %s\n' "$pair" "$fdl_seconds" "$curl_seconds" "$ratio"
  ratios+=("$ratio")
done

median=$(printf '%s\n' "${ratios[@]}" | sort -g |
  awk '{ r[NR] = $1 } END { print (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2 }')
printf 'fdl/curl throughput: %.2f\n' "$median"
