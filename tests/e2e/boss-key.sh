#!/usr/bin/env bash
# The boss key stored in QZConfig.ini before the start: pressed in the game,
# the game window unmaps and its tray icon goes; pressed again, the window
# maps at the work area's size with a single tray icon.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=boss-key
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

e2e_start_desktop
e2e_start_operator
e2e_new_folder one
printf '[Config]\r\nHotKey=196698\r\n' >"$E2E_FOLDER/QZConfig.ini"  # Ctrl+Alt+Z
e2e_enter_game_by_page
e2e_wait 10 e2e_tray_count_is 1 || e2e_fail "no tray icon"
game=$(e2e_game_window)

xdotool key ctrl+alt+z
e2e_wait 10 e2e_unmapped "$game" || e2e_fail "the boss key did not hide the game"
e2e_wait 10 e2e_tray_count_is 0 || e2e_fail "the tray icon stayed while hidden"
e2e_screenshot hidden

xdotool key ctrl+alt+z
e2e_wait 10 e2e_game_shown || e2e_fail "the boss key did not show the game again"
e2e_wait 10 e2e_tray_count_is 1 || e2e_fail "not a single tray icon after showing"
e2e_screenshot shown-again

e2e_exit_by_button
e2e_expect_clean_exit
e2e_log "boss-key: passed in ${SECONDS}s"
