#!/usr/bin/env bash
# The update keys, on the built client and operator. A key statement of the
# build's roots names a new update key: the client refuses the release the
# build's own update key signs (the login follows, the log says why) and
# records the statement's serial; a client built before the key statements,
# played by curl and openssl as it checks a release (the old pair against
# the one key it carries), takes that release all the same. The next release,
# signed with the new key, is installed; the statement of serial 1 offered
# again after it is refused. The new client never asks for the old pair.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=update-keys
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

keys="$BUILD_DIR/update-signing"

# The operator of the next phase, offering 1.0.0.7, with the requests of the
# last kept aside.
restart_operator() {
  kill "$OPERATOR_PID"
  wait "$OPERATOR_PID" 2>/dev/null || true
  mv "$E2E_REQUESTS" "$E2E_DIR/requests-$1.jsonl"
  e2e_start_operator --update-to 1.0.0.7 "${@:2}"
}

# The client started last shows the login, and its log the line $1.
expect_refused_with() {
  e2e_wait 30 e2e_login_shown || e2e_fail "no login screen after the refusal"
  e2e_client_log | grep -qxF "$1" || e2e_fail "the log does not say \"$1\": $(e2e_client_log)"
  [ "$(e2e_requests /tavro/KobSetup.exe)" = 0 ] || e2e_fail "the refused release was downloaded"
  [ "$(e2e_requests /tavro/KobSetup.manifest)" = 0 ] || e2e_fail "the old pair was asked for"
  e2e_close_login
  e2e_wait 30 e2e_no_leftovers || e2e_fail "left behind: $(e2e_leftovers)"
}

# What a client built before the key statements does with the offered
# release: the old pair checked against the one key it carries (public.pem),
# naming the check's version, and the setup of the size and SHA-256 it names.
expect_old_client_takes_release() {
  local old="$E2E_DIR/old-client" version
  mkdir -p "$old"
  version=$(curl -fsS "$E2E_OPERATOR/VexlinUpdate.php")
  for file in KobSetup.manifest KobSetup.manifest.sig KobSetup.exe; do
    curl -fsS "$E2E_OPERATOR/tavro/$file?version=$version" -o "$old/$file"
  done
  openssl pkeyutl -verify -pubin -inkey "$keys/public.pem" -rawin -in "$old/KobSetup.manifest" \
    -sigfile "$old/KobSetup.manifest.sig" >/dev/null ||
    e2e_fail "the old pair does not verify with the key old clients carry"
  grep -qxF "version $version" "$old/KobSetup.manifest" || e2e_fail "the old pair names another version"
  grep -qxF "size $(stat -c %s "$old/KobSetup.exe")" "$old/KobSetup.manifest" ||
    e2e_fail "the old pair names another size"
  grep -qxF "sha256 $(sha256sum "$old/KobSetup.exe" | cut -d' ' -f1)" "$old/KobSetup.manifest" ||
    e2e_fail "the old pair names another setup"
}

# Serial 2: the build's first and third roots name a new update key alone.
"$BUILD_DIR/tools/signing/vexlin-sign" keygen "$E2E_DIR/update-2.pem" "$E2E_DIR/update-2.pub"
"$BUILD_DIR/tools/signing/vexlin-sign" keys --serial 2 --months 6 --root "$keys/root-1.pem" \
  --root "$keys/root-3.pem" --key "$E2E_DIR/update-2.pub" "$E2E_DIR/KobSetup.keys"

e2e_start_desktop
e2e_start_operator --update-to 1.0.0.7 --key-statement "$E2E_DIR/KobSetup.keys"
e2e_new_folder one
e2e_start_client
expect_refused_with "升级清单校验失败：签名与清单不符"
[ "$(cat "$E2E_FOLDER/update.keyserial")" = serial=2 ] || e2e_fail "the statement's serial is not recorded"
expect_old_client_takes_release

restart_operator rotated-out --key-statement "$E2E_DIR/KobSetup.keys" --signing-key "$E2E_DIR/update-2.pem"
e2e_start_client
e2e_expect_update_installed "$E2E_FOLDER"
e2e_exit_by_button
e2e_expect_nothing_left

# The operator's own statement of serial 1, which names the build's update key.
restart_operator rotated
e2e_start_client
expect_refused_with "密钥声明校验失败：序号1低于已见过的序号2"
e2e_log "update-keys: passed in ${SECONDS}s"
