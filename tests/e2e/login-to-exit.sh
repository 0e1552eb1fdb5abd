#!/usr/bin/env bash
# No update: the login screen, a login through the page, the game window at
# the work area's size with its tray icon, the chat's agent and greeting, the
# tray button hiding the game in the window manager's tray and a click on the
# icon there showing it, and the exit question answered yes. The login was
# remembered: the next start enters the game with one click.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=login-to-exit
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

e2e_start_desktop
e2e_start_operator
e2e_new_folder one
e2e_enter_game_by_page remember
e2e_expect_game_page
e2e_screenshot game
e2e_wait 10 e2e_tray_count_is 1 || e2e_fail "no tray icon"
[ "$(e2e_requests /client.html)" = 1 ] || e2e_fail "no signed chat request"
e2e_wait 10 e2e_requests_at_least /chat 1 || e2e_fail "the chat page was not loaded"
e2e_wait 15 e2e_service_blinks || e2e_fail "the chat's greeting did not make the service button blink"
e2e_screenshot chat-greeting

game=$(e2e_game_window)
xdotool mousemove --window "$game" $(($(e2e_size "$game" | cut -dx -f1) - 111)) 19 click 1
e2e_wait 10 e2e_unmapped "$game" || e2e_fail "the tray button did not hide the game in the tray"
e2e_screenshot tray-hidden
xdotool mousemove --window "$(e2e_tray_icon_windows | head -n1)" 8 8 click 1
e2e_wait 10 e2e_game_shown || e2e_fail "a click on the tray icon did not show the game"

e2e_exit_by_button
e2e_expect_clean_exit

# The cookie survived the restart.
e2e_start_client
e2e_wait 30 e2e_login_shown || e2e_fail "no login screen on the second start"
sleep 2
e2e_screenshot login-remembered
e2e_login_remembered
e2e_wait 30 e2e_game_shown || e2e_fail "the remembered login did not enter the game"
e2e_exit_by_button
e2e_expect_clean_exit
e2e_log "login-to-exit: passed in ${SECONDS}s"
