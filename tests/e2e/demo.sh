#!/usr/bin/env bash
# Plays the whole road on a virtual X server with a window manager and tray:
# an update, the automatic login after it, the game, the chat, the boss key
# and the exit; a screenshot of each stage, their paths printed at the end.
# Usage: demo.sh BUILD_DIR SCREENSHOT_DIR
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=demo
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT
mkdir -p "$SHOTS"
rm -f "$SHOTS"/demo-*.png
step() { printf 'demo: %s\n' "$*"; }

e2e_start_desktop
e2e_start_operator_https --update-to 1.0.0.7 --check-delay 3000
e2e_new_folder demo
printf '[Config]\r\nHotKey=196698\r\n' >"$E2E_FOLDER/QZConfig.ini"  # boss key Ctrl+Alt+Z

step "start: the operator offers version 1.0.0.7 on $E2E_OPERATOR"
e2e_start_client
e2e_screenshot_update_picture 1-update 20
e2e_expect_exit_0 60 "the updating client"
step "update: setup downloaded and started, the client ended with 0"

e2e_wait 60 e2e_game_shown || e2e_fail "no automatic login after the update"
e2e_expect_game_page
sleep 1
step "automatic login with the one-time token: the game"
e2e_screenshot 2-game

e2e_wait 15 e2e_service_blinks || e2e_fail "no greeting from the chat"
game=$(e2e_game_window)
width=$(e2e_size "$game" | cut -dx -f1)
# The service button stands left of the other quick links; the greeting
# makes it blink until the player opens the chat with it.
xdotool mousemove --window "$game" $((width - 515)) 19 click 1
sleep 2
step "chat: the agent's greeting made the service button blink; the chat opened"
e2e_screenshot 3-chat

xdotool key ctrl+alt+z
e2e_wait 10 e2e_unmapped "$game" || e2e_fail "the boss key did not hide the game"
step "boss key: the game and its tray icon are gone"
e2e_screenshot 4-boss-key-hidden
xdotool key ctrl+alt+z
e2e_wait 10 e2e_game_shown || e2e_fail "the boss key did not bring the game back"
sleep 1
step "boss key again: the game is back"
e2e_screenshot 5-boss-key-shown

e2e_exit_by_button
e2e_expect_nothing_left
step "exit: asked and confirmed; nothing of the client is left"
echo "demo: screenshots"
ls "$SHOTS"/demo-*.png
