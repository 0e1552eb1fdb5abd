#!/usr/bin/env bash
# The game manager: a program that announces its window; the exit button
# then tells it instead of asking, and its close message ends the client
# without asking.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=game-manager
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

e2e_start_desktop
e2e_start_operator
e2e_new_folder one
e2e_enter_game_by_page
class="VexlinGameWndClass_XC$E2E_CLIENT"

"$BUILD_DIR/tests/e2e/game-manager" "$class" announce-and-wait 20 >"$E2E_DIR/manager.out" &
manager=$!
sleep 1
e2e_click_exit
wait "$manager" || e2e_fail "the manager got no exit message"
grep -q '^received 3024$' "$E2E_DIR/manager.out" || e2e_fail "the manager got $(cat "$E2E_DIR/manager.out")"
sleep 1
! xdotool search --onlyvisible --name '^提示$' >/dev/null || e2e_fail "the client asked all the same"
e2e_screenshot handed-to-manager

"$BUILD_DIR/tests/e2e/game-manager" "$class" close || e2e_fail "no client window to close"
e2e_expect_clean_exit
e2e_log "game-manager: passed in ${SECONDS}s"
