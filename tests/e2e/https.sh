#!/usr/bin/env bash
# The whole road over HTTPS, set up as the run command sets it up: the
# operator serves with the build's certificate for 127.0.0.1, and the client
# trusts the build's test authority (VEXLIN_CA_FILE for its own requests, the
# NSS database of a HOME of its own for the pages). The signed update
# (manifest, signature, setup), the automatic login that follows, the game,
# the chat and the exit.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=https
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

e2e_start_desktop
e2e_start_operator_https --update-to 1.0.0.7 --check-delay 3000
# The operator serves HTTPS alone, so every request it logs came over TLS.
[[ $E2E_OPERATOR == https://127.0.0.1:* ]] || e2e_fail "the operator is at $E2E_OPERATOR"
grep -qx "vexlin-operator listening on $E2E_OPERATOR" "$E2E_DIR/operator.out" ||
  e2e_fail "the operator does not say it listens on HTTPS: $(cat "$E2E_DIR/operator.out")"
[ "$VEXLIN_CA_FILE" = "$BUILD_DIR/tls/ca.pem" ] || e2e_fail "the client trusts $VEXLIN_CA_FILE"
certutil -L -n vexlin-test-ca -d "sql:$HOME/.pki/nssdb" >/dev/null ||
  e2e_fail "the client's NSS database does not trust the test authority"

e2e_new_folder one
e2e_start_client
e2e_screenshot_update_picture update-picture 20
e2e_expect_update_installed "$E2E_FOLDER"
for signed in keys release; do
  [ "$(e2e_requests "/tavro/KobSetup.$signed.sig?version=1.0.0.7")" = 1 ] ||
    e2e_fail "no signature download of KobSetup.$signed"
done

# The game's and the chat's pages came to the web engine over HTTPS.
[ "$(e2e_requests /client.html)" = 1 ] || e2e_fail "no signed chat request"
e2e_wait 10 e2e_requests_at_least /chat 1 || e2e_fail "the chat page was not loaded"
e2e_wait 15 e2e_service_blinks || e2e_fail "the chat's greeting did not make the service button blink"
game=$(e2e_game_window)
xdotool mousemove --window "$game" $(($(e2e_size "$game" | cut -dx -f1) - 515)) 19 click 1
# The client the setup started is not E2E_CLIENT: its chat is found by name.
e2e_wait 10 xdotool search --onlyvisible --name '正在和您通话$' || e2e_fail "the chat did not open"
e2e_screenshot chat

e2e_exit_by_button
e2e_expect_clean_exit
# Nor a certificate or an address the pages refused.
! e2e_client_log | grep -E 'SSL|certificate|失败|页面拒绝' || e2e_fail "the client's log names a failure"
e2e_log "https: passed in ${SECONDS}s"
