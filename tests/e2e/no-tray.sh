#!/usr/bin/env bash
# A desktop without a tray (icewm with its tray turned off, as on GNOME
# without an extension or a tiling window manager): the tray button leaves
# the game minimised, never hidden with no icon to bring it back; the window
# manager brings it back.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=no-tray
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

# The window manager reads its preferences from here.
export ICEWM_PRIVCFG="$E2E_DIR/icewm"
mkdir -p "$ICEWM_PRIVCFG"
echo 'TaskBarEnableSystemTray=0' >"$ICEWM_PRIVCFG/preferences"

# The state the window manager keeps for the window: Normal or Iconic.
iconic() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }

e2e_start_desktop
e2e_start_operator
e2e_new_folder one
e2e_enter_game_by_page
game=$(e2e_game_window)
[ "$(e2e_tray_icons)" = 0 ] || e2e_fail "a tray icon without a tray"

width=$(e2e_size "$game" | cut -dx -f1)
xdotool mousemove --window "$game" $((width - 111)) 19 click 1
e2e_wait 10 iconic "$game" || e2e_fail "the tray button did not minimise the game"
e2e_screenshot minimised

xdotool windowactivate "$game"
e2e_wait 10 e2e_game_shown || e2e_fail "the game did not come back from the taskbar"
e2e_screenshot back

e2e_exit_by_button
e2e_expect_clean_exit
e2e_log "no-tray: passed in ${SECONDS}s"
