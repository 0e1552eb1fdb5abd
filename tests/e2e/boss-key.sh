#!/usr/bin/env bash
# The boss key stored in QZConfig.ini before the start: pressed in the game,
# the game window unmaps and its tray icon goes; pressed again, the window
# maps at the work area's size with a single tray icon. `vexlin --boss-key`
# does the same from outside, and fails with no game running.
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

# The boss key from a desktop shortcut, as on Wayland where the grab reaches
# the client only while it has the focus: `vexlin --boss-key`, run from
# elsewhere, touches no log there and toggles the running game.
boss_key_command() { (cd "$E2E_DIR" && "$BUILD_DIR/src/app/vexlin" --boss-key); }
boss_key_command || e2e_fail "vexlin --boss-key failed with a game running"
e2e_wait 10 e2e_unmapped "$game" || e2e_fail "vexlin --boss-key did not hide the game"
e2e_wait 10 e2e_tray_count_is 0 || e2e_fail "the tray icon stayed after vexlin --boss-key"
boss_key_command || e2e_fail "vexlin --boss-key failed with a hidden game"
e2e_wait 10 e2e_game_shown || e2e_fail "vexlin --boss-key did not show the game work-area-maximised"
[ ! -e "$E2E_DIR/Vexlin.log" ] || e2e_fail "vexlin --boss-key wrote a log"
e2e_screenshot shown-by-command

e2e_exit_by_button
e2e_expect_clean_exit

status=0
boss_key_command 2>"$E2E_DIR/boss-key.err" || status=$?
[ "$status" = 1 ] || e2e_fail "vexlin --boss-key with no game running ended with $status"
grep -qx 'vexlin: no game is running' "$E2E_DIR/boss-key.err" || e2e_fail "vexlin --boss-key said: $(cat "$E2E_DIR/boss-key.err")"
e2e_log "boss-key: passed in ${SECONDS}s"
