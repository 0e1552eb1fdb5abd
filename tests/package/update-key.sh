#!/usr/bin/env bash
# The update key a build is given: anything but one Ed25519 public key in PEM
# stops the configuration (and the step that embeds it, should the file change
# later) with what the file holds; a build without a key configures, but its
# package is refused unless it is a test package.
# Usage: update-key.sh SOURCE_DIR GENERATOR
set -euo pipefail

source_dir="$1"
generator="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "update-key: $*" >&2; exit 1; }

keys="$work/keys"
mkdir "$keys"
openssl genpkey -algorithm ed25519 -out "$keys/private.pem" 2>/dev/null
openssl pkey -in "$keys/private.pem" -pubout -out "$keys/ed25519.pem"
openssl genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:2048 -out "$keys/rsa-private.pem" 2>/dev/null
openssl pkey -in "$keys/rsa-private.pem" -pubout -out "$keys/rsa.pem"
openssl rsa -in "$keys/rsa-private.pem" -RSAPublicKey_out -out "$keys/rsa-pkcs1.pem" 2>/dev/null
openssl genpkey -algorithm ec -pkeyopt ec_paramgen_curve:P-256 2>/dev/null |
  openssl pkey -pubout -out "$keys/ec.pem"
: >"$keys/empty.pem"
printf '\n  \n' >"$keys/blank.pem"
echo "the operator's key" >"$keys/text.pem"
cat "$keys/ed25519.pem" "$keys/ed25519.pem" >"$keys/twice.pem"

# key file (in $keys; - for none) | what the configuration says ("" when it goes through)
cases="
private.pem|it is a private key (PRIVATE KEY)
rsa-private.pem|it is a private key (PRIVATE KEY)
rsa.pem|it is an RSA key
rsa-pkcs1.pem|it is an RSA key
ec.pem|it is a public key of another kind than Ed25519
empty.pem|the file is empty
blank.pem|the file is empty
text.pem|it is not PEM: it has no -----BEGIN line
twice.pem|it holds more than one PEM block
missing.pem|there is no such file
ed25519.pem|
-|"

while IFS='|' read -r file said; do
  [ -n "$file" ] || continue
  key=""
  [ "$file" = - ] || key="$keys/$file"
  build="$work/build-$file"
  if cmake -S "$source_dir" -B "$build" -G "$generator" -DBUILD_TESTING=OFF \
    "-DVEXLIN_UPDATE_PUBLIC_KEY=$key" >"$work/out.txt" 2>&1; then
    [ -z "$said" ] || fail "${file}: configured, but should say \"$said\""
  else
    [ -n "$said" ] || fail "${file}: refused: $(cat "$work/out.txt")"
    # The message may be wrapped over lines.
    tr -s ' \n' ' ' <"$work/out.txt" | grep -qF "$said" ||
      fail "${file}: refused without \"$said\": $(cat "$work/out.txt")"
    # The same file at the step that embeds it.
    if cmake "-DKEY=$key" "-DOUTPUT=$work/UpdateKey.cpp" \
      -P "$source_dir/src/service/EmbedKey.cmake" >"$work/out.txt" 2>&1; then
      fail "${file}: embedded"
    fi
    tr -s ' \n' ' ' <"$work/out.txt" | grep -qF "$said" ||
      fail "${file}: embedded, refused without \"$said\": $(cat "$work/out.txt")"
    [ ! -e "$work/UpdateKey.cpp" ] || fail "${file}: a source was written"
    echo "update-key: $file refused: $said"
    continue
  fi
  # What packaging runs first (cpack and cmake --install alike): the
  # package's install script, refused without a key unless for tests.
  install=(cmake "-DCMAKE_INSTALL_PREFIX=$work/root" -P "$build/packaging/cmake_install.cmake")
  env -u VEXLIN_TEST_PACKAGE "${install[@]}" >"$work/out.txt" 2>&1 || true
  refused=$(tr -s ' \n' ' ' <"$work/out.txt" | grep -cF "carries no update key" || true)
  if [ -z "$key" ]; then
    [ "$refused" -gt 0 ] || fail "no key: packaged: $(cat "$work/out.txt")"
    VEXLIN_TEST_PACKAGE=1 "${install[@]}" >"$work/out.txt" 2>&1 || true
    ! grep -qF "carries no update key" "$work/out.txt" || fail "no key: a test package is refused"
    echo "update-key: no key configures, its package is refused"
  else
    [ "$refused" -eq 0 ] || fail "${file}: its package is refused: $(cat "$work/out.txt")"
    echo "update-key: $file configures"
  fi
done <<<"$cases"
