#!/usr/bin/env bash
# A setup sent slowly: the update picture shows the download's progress, and
# after a few seconds a button that leaves it for the game. The login follows
# at once and says so in one line; the install lock is free once the download
# has closed its file, and what came is kept for the next start.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=update-progress
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

# The update picture's window, cut out of the screen into $1.
shoot_update_picture() {
  local id geometry
  id=$(e2e_update_window) || e2e_fail "no update picture"
  geometry=$(xwininfo -id "$id" |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print "636x142+" x "+" y}')
  import -window root -crop "$geometry" +repage "$SHOTS/$E2E_CASE-$1.png"
  e2e_log "screenshot: $SHOTS/$E2E_CASE-$1.png"
}

part_size() { stat -c %s "$E2E_FOLDER/KobSetup.exe.part" 2>/dev/null || echo 0; }
part_grew() { [ "$(part_size)" -gt 0 ]; }

setup="$E2E_DIR/big-setup"
{
  printf '#!/bin/sh\nexit 0\n'
  head -c 1500000 /dev/zero | tr '\0' '#'
} >"$setup"

mkdir -p "$SHOTS"
e2e_start_desktop
e2e_start_operator --update-to 1.0.0.7 --setup-file "$setup" --setup-rate 100000
e2e_new_folder one
e2e_start_client
e2e_wait 30 part_grew || e2e_fail "nothing of the setup reached the disk"
sleep 1
shoot_update_picture progress-1
sleep 2
shoot_update_picture progress-2
cmp -s "$SHOTS/$E2E_CASE-progress-1.png" "$SHOTS/$E2E_CASE-progress-2.png" &&
  e2e_fail "the progress did not move"

# The offer, at the picture's button.
sleep 2
id=$(e2e_update_window) || e2e_fail "no update picture"
xdotool mousemove --window "$id" 563 50 click 1
e2e_wait 10 e2e_login_shown || e2e_fail "no login screen after leaving the download"
sleep 2
e2e_screenshot login-note
e2e_client_log | grep -q '^玩家选择稍后更新，已下载' || e2e_fail "the log does not say the player left it"
e2e_wait 5 flock -n "$E2E_FOLDER/update.lock" true || e2e_fail "the install lock is still held"
kept=$(part_size)
[ "$kept" -gt 0 ] || e2e_fail "nothing of the download was kept"
[ ! -e "$E2E_FOLDER/KobSetup.exe" ] || e2e_fail "a setup program was left whole"

# The line's link takes the update up again: the rest of the setup comes, and
# this stand-in setup ends the client's run as an installed update would.
layer=$(e2e_layer) || e2e_fail "no login layer"
xdotool mousemove --window "$layer" 830 73 click 1
e2e_wait 10 e2e_update_window || e2e_fail "no update picture after the link"
e2e_expect_exit_0 60 "the client taking the update up again"
resumed=$(grep '"target":"/tavro/KobSetup.exe' "$E2E_REQUESTS" | tail -n1 | sed 's/.*"sent":\([0-9]*\).*/\1/')
[ "$resumed" = "$(($(stat -c %s "$setup") - kept))" ] ||
  e2e_fail "the setup was not taken up where it stopped: $resumed bytes sent after $kept kept"
e2e_log "update-progress: passed in ${SECONDS}s, $kept bytes kept, $resumed fetched after"
