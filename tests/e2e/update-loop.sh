#!/usr/bin/env bash
# A release that does not take: the operator goes on offering 1.0.0.7, and
# its setup puts the same 1.0.0.6 client back and starts it. The client
# downloads and runs that release twice, then goes to the game (logged in by
# the setup's token) and says why in its log. An operator that re-signs the
# same release does not bring it back; a release with another setup is
# downloaded at once.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=update-loop
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

# The operator of the next phase, with the requests of the last kept aside.
restart_operator() {
  kill "$OPERATOR_PID"
  wait "$OPERATOR_PID" 2>/dev/null || true
  mv "$E2E_REQUESTS" "$E2E_DIR/requests-$1.jsonl"
  e2e_start_operator --update-to 1.0.0.7 --keep-offering "${@:2}"
}

# Ends whichever client shows the game or the login now.
end_client() {
  if e2e_game_shown; then
    e2e_exit_by_button
  else
    e2e_close_login
  fi
  e2e_wait 30 e2e_no_leftovers || e2e_fail "left behind: $(e2e_leftovers)"
}

e2e_start_desktop
e2e_start_operator --update-to 1.0.0.7 --keep-offering
e2e_new_folder one
e2e_start_client
started=$SECONDS
e2e_wait 60 e2e_requests_at_least /tavro/KobSetup.name 2 || e2e_fail "the setup did not run twice"
e2e_wait 30 e2e_game_shown || e2e_fail "no game after the second run of the setup"
e2e_log "the game $((SECONDS - started))s after the first start"
e2e_screenshot put-off
sleep 2
[ "$(e2e_requests /tavro/KobSetup.exe)" = 2 ] || e2e_fail "not two downloads: $(e2e_requests /tavro/KobSetup.exe)"
[ "$(e2e_requests /tavro/KobSetup.name)" = 2 ] || e2e_fail "not two runs"
[ "$(e2e_requests /VexlinUpdate.php)" = 3 ] || e2e_fail "not a check at each of the three starts"
e2e_client_log | grep -q '^.*版本1.0.0.7的安装程序已运行2次仍未升级，' ||
  e2e_fail "the log does not say why the update was put off"
end_client

# The same release, its manifest signed anew: still put off, the login says so.
restart_operator same --manifest-lifetime 86400
e2e_start_client
e2e_wait 30 e2e_login_shown || e2e_fail "no login screen for the re-signed release"
sleep 2
e2e_screenshot login-note
[ "$(e2e_requests /tavro/KobSetup.exe)" = 0 ] || e2e_fail "the re-signed release was downloaded"
e2e_close_login
e2e_wait 30 e2e_no_leftovers || e2e_fail "left behind: $(e2e_leftovers)"

# Another setup of 1.0.0.7: downloaded at once.
other="$E2E_DIR/other-setup"
curl -fsS "$E2E_OPERATOR/tavro/KobSetup.exe?version=1.0.0.7" >"$other"
printf '# rebuilt\n' >>"$other"
restart_operator resigned --setup-file "$other"
e2e_start_client
e2e_wait 30 e2e_requests_at_least /tavro/KobSetup.exe 1 || e2e_fail "another setup was not downloaded"
e2e_wait 60 e2e_game_shown || e2e_fail "no game after the other setup"
end_client
e2e_log "update-loop: passed in ${SECONDS}s"
