#!/usr/bin/env bash
# An update: the setup program is downloaded, the executable moved aside and
# the setup started, the client ends with 0; the setup puts the client back
# and starts it, and it logs in by itself with the one-time token; the token
# is exchanged once, and a third start makes no exchange.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=update
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

e2e_start_desktop
e2e_start_operator --update-to 1.0.0.7 --check-delay 3000
e2e_new_folder one
e2e_start_client
e2e_screenshot_update_picture update-picture 20
e2e_expect_update_installed "$E2E_FOLDER"
e2e_exit_by_button
e2e_expect_nothing_left

# A third start: the login screen, no exchange.
e2e_start_client
e2e_wait 30 e2e_login_shown || e2e_fail "no login screen on the third start"
sleep 2
[ "$(e2e_requests /LoginGetAuthStr.php)" = 1 ] || e2e_fail "a second token exchange"
e2e_screenshot third-start
e2e_close_login
e2e_expect_clean_exit
e2e_log "update: passed in ${SECONDS}s"
