#!/usr/bin/env bash
# The client's test build with the environment guard (tests/app/EnvironmentGuard.cpp),
# which ends the client with a line when the environment is written while the
# process has a second thread, through a whole start: the update picture
# while the operator holds the check, the login, the game with its chat open,
# and the exit. The guard must stay silent and the client end with 0.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=environment-guard
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

guard_lines() { grep '^environment guard:' "$E2E_FOLDER/client.out" || true; }
expect_guard_silent() {
  [ -z "$(guard_lines)" ] || e2e_fail "the environment was written beside another thread $1: $(guard_lines)"
}

e2e_start_desktop
e2e_start_operator --check-delay 3000
e2e_new_folder one
cp "$BUILD_DIR/tests/app/vexlin-envcheck" "$E2E_FOLDER/vexlin"
# The toolkit's and the engine's libraries reach the guard only through the
# executable's exported definitions.
for call in setenv putenv unsetenv clearenv; do
  nm -D --defined-only "$E2E_FOLDER/vexlin" | grep -qw "$call" || e2e_fail "the test build does not export $call"
done

# Started as a launcher that asks for startup notification starts it.
export DESKTOP_STARTUP_ID=e2e-launcher_TIME0
e2e_start_client
unset DESKTOP_STARTUP_ID
e2e_screenshot_update_picture update-picture 20
expect_guard_silent "during the update check"
e2e_wait 30 e2e_login_shown || e2e_fail "no login screen"
sleep 1
e2e_screenshot login
e2e_login_by_page
e2e_wait 30 e2e_game_shown || e2e_fail "the game window did not map at the work area's size"
e2e_expect_game_page
game=$(e2e_game_window)
e2e_wait 15 e2e_service_blinks || e2e_fail "no greeting from the chat"
xdotool mousemove --window "$game" $(($(e2e_size "$game" | cut -dx -f1) - 515)) 19 click 1
e2e_wait 10 e2e_chat_shown || e2e_fail "the chat did not open"
e2e_screenshot chat
expect_guard_silent "in the game"

e2e_exit_by_button
e2e_expect_clean_exit
expect_guard_silent "at the exit"
e2e_log "environment-guard: passed in ${SECONDS}s"
