#!/usr/bin/env bash
# Makes a build folder's test authority and, issued by it, a certificate for
# the local operator (127.0.0.1 and localhost), so that the run command, the
# demo and the tests speak HTTPS to it: FOLDER/ca.pem, server.pem and
# server-key.pem, all three or none. The authority's own key is thrown away
# once it has signed, so whoever reads the folder can issue nothing with it.
# Usage: make-test-authority.sh FOLDER
set -euo pipefail
folder=$1
work=$(mktemp -d "$(dirname "$folder")/.tls.XXXXXX")
trap 'rm -rf "$work"' EXIT

ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -noenc)
openssl req -x509 "${ec[@]}" -keyout "$work/ca-key.pem" -out "$work/ca.pem" -days 3650 \
  -subj "/CN=Vexlin build test authority $(date -u +%Y%m%dT%H%M%SZ)" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
  2>/dev/null
openssl req "${ec[@]}" -keyout "$work/server-key.pem" -out "$work/server.csr" \
  -subj /CN=127.0.0.1 2>/dev/null
printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature \
  extendedKeyUsage=serverAuth subjectAltName=IP:127.0.0.1,DNS:localhost >"$work/server.ext"
openssl x509 -req -in "$work/server.csr" -CA "$work/ca.pem" -CAkey "$work/ca-key.pem" \
  -set_serial "0x$(openssl rand -hex 16)" -days 3650 -extfile "$work/server.ext" \
  -out "$work/server.pem" 2>/dev/null
openssl verify -CAfile "$work/ca.pem" -verify_ip 127.0.0.1 "$work/server.pem" >/dev/null

rm -f "$work/ca-key.pem" "$work/server.csr" "$work/server.ext"
chmod 600 "$work/server-key.pem"
chmod 755 "$work"
rm -rf "$folder"
mv "$work" "$folder"
