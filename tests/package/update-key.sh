#!/usr/bin/env bash
# The update root keys and key statement a build is given: anything but three
# Ed25519 public keys in PEM, and a statement with its signatures beside it,
# stops the configuration (and the step that embeds them, should a file change
# later) with what the file holds; a build without roots configures, but its
# package is refused unless it is a test package. The single update key that
# builds took before is refused by name.
# Usage: update-key.sh SOURCE_DIR GENERATOR
set -euo pipefail

source_dir="$1"
generator="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "update-key: $*" >&2; exit 1; }

keys="$work/keys"
mkdir "$keys"
ed25519_public() { openssl genpkey -algorithm ed25519 2>/dev/null | openssl pkey -pubout; }
openssl genpkey -algorithm ed25519 -out "$keys/private.pem" 2>/dev/null
openssl pkey -in "$keys/private.pem" -pubout -out "$keys/one.pem"
for _ in 1 2 3; do ed25519_public; done >"$keys/roots.pem"
openssl genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:2048 -out "$keys/rsa-private.pem" 2>/dev/null
openssl pkey -in "$keys/rsa-private.pem" -pubout -out "$keys/rsa.pem"
openssl rsa -in "$keys/rsa-private.pem" -RSAPublicKey_out -out "$keys/rsa-pkcs1.pem" 2>/dev/null
{ ed25519_public; ed25519_public; cat "$keys/rsa.pem"; } >"$keys/with-rsa.pem"
{ ed25519_public; ed25519_public; openssl genpkey -algorithm ec -pkeyopt ec_paramgen_curve:P-256 \
  2>/dev/null | openssl pkey -pubout; } >"$keys/with-ec.pem"
{ ed25519_public; ed25519_public; cat "$keys/private.pem"; } >"$keys/with-private.pem"
: >"$keys/empty.pem"
printf '\n  \n' >"$keys/blank.pem"
echo "the operator's keys" >"$keys/text.pem"
{ cat "$keys/roots.pem"; echo "the operator's keys"; } >"$keys/text-after.pem"
sed -n 1,6p "$keys/roots.pem" >"$keys/two.pem"
cat "$keys/one.pem" "$keys/one.pem" "$keys/one.pem" >"$keys/thrice.pem"
cat "$keys/roots.pem" "$keys/one.pem" >"$keys/four.pem"
# Statements as far as the configuration can tell: the form of the first
# line, and two or three signatures beside it.
printf 'vexlin-update-keys 1\nserial 1\n' >"$keys/KobSetup.keys"
head -c 128 /dev/urandom >"$keys/KobSetup.keys.sig"
cp "$keys/KobSetup.keys" "$keys/unsigned.keys"
printf 'vexlin-update-manifest 1\n' >"$keys/manifest.keys"
cp "$keys/KobSetup.keys.sig" "$keys/manifest.keys.sig"
cp "$keys/KobSetup.keys" "$keys/one-signature.keys"
head -c 64 /dev/urandom >"$keys/one-signature.keys.sig"

# roots file | statement file (in $keys; - for none) | what the configuration
# says ("" when it goes through)
cases="
private.pem|KobSetup.keys|it holds a private key (PRIVATE KEY)
with-private.pem|KobSetup.keys|it holds a private key (PRIVATE KEY)
rsa.pem|KobSetup.keys|it holds an RSA key
rsa-pkcs1.pem|KobSetup.keys|it holds an RSA key
with-rsa.pem|KobSetup.keys|it holds an RSA key
with-ec.pem|KobSetup.keys|it holds a public key of another kind than Ed25519
empty.pem|KobSetup.keys|the file is empty
blank.pem|KobSetup.keys|the file is empty
text.pem|KobSetup.keys|it is not PEM: it has no -----BEGIN line
text-after.pem|KobSetup.keys|it holds text around the keys
one.pem|KobSetup.keys|it holds one key
two.pem|KobSetup.keys|it holds 2 keys
four.pem|KobSetup.keys|it holds 4 keys
thrice.pem|KobSetup.keys|it holds one key more than once
missing.pem|KobSetup.keys|there is no such file
roots.pem|missing.keys|there is no such file
roots.pem|unsigned.keys|there is no $keys/unsigned.keys.sig beside it
roots.pem|manifest.keys|it is no key statement
roots.pem|one-signature.keys|its .sig holds 64 bytes, not two or three signatures
roots.pem|-|need the key statement they signed
roots.pem|KobSetup.keys|
-|-|"

while IFS='|' read -r roots statement said; do
  [ -n "$roots" ] || continue
  name="$roots+$statement"
  args=()
  if [ "$roots" = - ]; then
    args+=("-DVEXLIN_UPDATE_ROOT_KEYS=")
  else
    args+=("-DVEXLIN_UPDATE_ROOT_KEYS=$keys/$roots")
  fi
  [ "$statement" = - ] || args+=("-DVEXLIN_UPDATE_KEY_STATEMENT=$keys/$statement")
  build="$work/build-$name"
  if cmake -S "$source_dir" -B "$build" -G "$generator" -DBUILD_TESTING=OFF "${args[@]}" \
    >"$work/out.txt" 2>&1; then
    [ -z "$said" ] || fail "${name}: configured, but should say \"$said\""
  else
    [ -n "$said" ] || fail "${name}: refused: $(cat "$work/out.txt")"
    # The message may be wrapped over lines.
    tr -s ' \n' ' ' <"$work/out.txt" | grep -qF "$said" ||
      fail "${name}: refused without \"$said\": $(cat "$work/out.txt")"
    # The same files at the step that embeds them.
    if [ "$statement" != - ]; then
      if cmake "-DROOTS=$keys/$roots" "-DSTATEMENT=$keys/$statement" \
        "-DOUTPUT=$work/UpdateKey.cpp" -P "$source_dir/src/service/EmbedKey.cmake" \
        >"$work/out.txt" 2>&1; then
        fail "${name}: embedded"
      fi
      tr -s ' \n' ' ' <"$work/out.txt" | grep -qF "$said" ||
        fail "${name}: embedded, refused without \"$said\": $(cat "$work/out.txt")"
      [ ! -e "$work/UpdateKey.cpp" ] || fail "${name}: a source was written"
    fi
    echo "update-key: $name refused: $said"
    continue
  fi
  # What packaging runs first (cpack and cmake --install alike): the
  # package's install script, refused without roots unless for tests.
  install=(cmake "-DCMAKE_INSTALL_PREFIX=$work/root" -P "$build/packaging/cmake_install.cmake")
  env -u VEXLIN_TEST_PACKAGE "${install[@]}" >"$work/out.txt" 2>&1 || true
  refused=$(tr -s ' \n' ' ' <"$work/out.txt" | grep -cF "carries no update root keys" || true)
  if [ "$roots" = - ]; then
    [ "$refused" -gt 0 ] || fail "no roots: packaged: $(cat "$work/out.txt")"
    VEXLIN_TEST_PACKAGE=1 "${install[@]}" >"$work/out.txt" 2>&1 || true
    ! grep -qF "carries no update root keys" "$work/out.txt" || fail "no roots: a test package is refused"
    echo "update-key: no roots configures, its package is refused"
  else
    [ "$refused" -eq 0 ] || fail "${name}: its package is refused: $(cat "$work/out.txt")"
    echo "update-key: $name configures"
  fi
done <<<"$cases"

# The one update key builds were given before the roots.
if cmake -S "$source_dir" -B "$work/build-old" -G "$generator" -DBUILD_TESTING=OFF \
  "-DVEXLIN_UPDATE_PUBLIC_KEY=$keys/one.pem" >"$work/out.txt" 2>&1; then
  fail "a build given VEXLIN_UPDATE_PUBLIC_KEY configured"
fi
tr -s ' \n' ' ' <"$work/out.txt" | grep -qF "VEXLIN_UPDATE_PUBLIC_KEY is no longer read" ||
  fail "VEXLIN_UPDATE_PUBLIC_KEY refused without saying so: $(cat "$work/out.txt")"
echo "update-key: VEXLIN_UPDATE_PUBLIC_KEY refused"
