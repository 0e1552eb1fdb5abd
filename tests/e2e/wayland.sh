#!/usr/bin/env bash
# A Wayland session: Weston's headless compositor with Xwayland, a private
# session bus with Debian's portal frontend and a stand-in for the desktop's
# global shortcuts (tests/desktop/). The client binds its stored boss key
# through the portal and grabs nothing; enters the game (by the one-time
# token: the compositor has no keyboard or pointer, and its window manager
# keeps the X focus to itself, so no key reaches an X client there); each
# press the desktop reports hides the game, then shows it, once. A panel's
# StatusNotifierWatcher started after the client gets the tray icon as an
# item; the tray button hides the game and Activate on the item shows it;
# with the watcher gone, the tray button no longer hides it. The chat opens
# (clicks are X11 events sent to the window), and the boss-key dialog shows
# the key the desktop bound. A screenshot of each stage, taken by Weston.
set -euo pipefail
if [ -z "${VEXLIN_E2E_SESSION_BUS:-}" ]; then
  exec env VEXLIN_E2E_SESSION_BUS=1 dbus-run-session -- "$0" "$@"
fi
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=wayland
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT
DESKTOP="$(cd "$(dirname "$0")/../desktop" && pwd)"

bus_call() {
  local destination=$1
  shift
  dbus-send --session --print-reply --dest="$destination" "$@" 2>/dev/null
}
name_owned() {
  [[ "$(bus_call org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner "string:$1")" == *"boolean true"* ]]
}
name_free() { ! name_owned "$1"; }
# One key press as the desktop reports it; the number of shortcuts it fired.
press() {
  bus_call org.freedesktop.impl.portal.desktop.vexlintest /org/freedesktop/portal/desktop \
    org.vexlin.PortalStandIn.Press | awk '/uint32/ {print $2}'
}
logged() { e2e_client_log | grep -qF "$1"; }
# (xwininfo without a window waits for a click on one.)
game_visible() {
  local game
  game=$(e2e_game_window) && e2e_mapped "$game"
}
game_hidden() {
  local game
  game=$(e2e_game_window) && ! e2e_mapped "$game"
}
click() { "$BUILD_DIR/tests/e2e/synthetic-click" "$(e2e_game_window)" "$@"; }
game_width() { e2e_size "$(e2e_game_window)" | cut -dx -f1; }
click_tray_button() { click $(($(game_width) - 111)) 19; }

e2e_start_weston
/usr/bin/python3 "$DESKTOP/portal-backend.py" --record "$E2E_DIR/portal.jsonl" &
E2E_PIDS+=($!)
e2e_wait 10 name_owned org.freedesktop.impl.portal.desktop.vexlintest || e2e_fail "no portal stand-in"
XDG_CURRENT_DESKTOP=test XDG_DESKTOP_PORTAL_DIR="$DESKTOP" /usr/libexec/xdg-desktop-portal -r \
  >"$E2E_DIR/portal.out" 2>&1 &
E2E_PIDS+=($!)
e2e_wait 10 name_owned org.freedesktop.portal.Desktop || e2e_fail "no portal frontend"

e2e_start_operator
e2e_new_folder one
printf '[Config]\r\nHotKey=196698\r\n' >"$E2E_FOLDER/QZConfig.ini"  # Ctrl+Alt+Z
name=$(curl -fsS "$E2E_OPERATOR/tavro/KobSetup.name?version=1.0.0.6")
[ -n "$name" ] || e2e_fail "no one-time token from the operator"
printf '[Setup]\r\nAuth_CreateBy=%s\r\n' "$name" >"$E2E_FOLDER/setup.ini"
e2e_start_client
e2e_wait 30 game_visible || e2e_fail "the game window did not map"
e2e_expect_game_page
e2e_weston_screenshot game

# The portal bound the stored key: its stand-in saw the session and the binding.
e2e_wait 10 logged '全局快捷键门户绑定了“老板键”：Ctrl+Alt+Z' || e2e_fail "the portal did not bind the boss key"
grep -q '"event": "session"' "$E2E_DIR/portal.jsonl" || e2e_fail "the portal saw no session"
grep -qF '"id": "hotkey-119", "description": "老板键", "preferred_trigger": "CTRL+ALT+z"' \
  "$E2E_DIR/portal.jsonl" || e2e_fail "the portal saw no binding: $(cat "$E2E_DIR/portal.jsonl")"

[ "$(press)" = 1 ] || e2e_fail "the portal pressed nothing"
e2e_wait 10 game_hidden || e2e_fail "the boss key by the portal did not hide the game"
sleep 1
game_hidden || e2e_fail "one press hid the game and showed it again"
e2e_weston_screenshot boss-key-hidden
[ "$(press)" = 1 ] || e2e_fail "the portal pressed nothing"
e2e_wait 10 game_visible || e2e_fail "the boss key by the portal did not show the game"
sleep 1
game_visible || e2e_fail "one press showed the game and hid it again"
e2e_weston_screenshot boss-key-shown

# A panel that comes after the client.
/usr/bin/python3 "$DESKTOP/status-notifier-watcher.py" --record "$E2E_DIR/watcher.jsonl" &
watcher=$!
E2E_PIDS+=("$watcher")
e2e_wait 10 grep -q '"event": "item"' "$E2E_DIR/watcher.jsonl" || e2e_fail "the late panel got no item"
click_tray_button
e2e_wait 10 game_hidden || e2e_fail "the tray button did not hide the game with a panel there"
e2e_weston_screenshot tray-hidden
bus_call org.kde.StatusNotifierWatcher /StatusNotifierWatcher org.vexlin.WatcherStandIn.ActivateItem >/dev/null ||
  e2e_fail "the panel could not activate the item"
e2e_wait 10 game_visible || e2e_fail "Activate on the item did not show the game"
kill "$watcher"
e2e_wait 10 name_free org.kde.StatusNotifierWatcher || e2e_fail "the panel did not go"
click_tray_button
# Not hidden with no icon to bring it back: minimised, which Weston's X11
# window manager does not do (it leaves any X11 window as it is), so here the
# game stays on the screen. (Under icewm, no-tray shows it minimised.)
sleep 2
game_visible || e2e_fail "with the panel gone, the tray button hid the game"
e2e_weston_screenshot tray-gone
# The boss key puts it back as it was before.
[ "$(press)" = 1 ] || e2e_fail "the portal pressed nothing"
e2e_wait 10 game_hidden || e2e_fail "the boss key did not hide the game"
[ "$(press)" = 1 ] || e2e_fail "the portal pressed nothing"
e2e_wait 10 game_visible || e2e_fail "the boss key did not show the game"

# The chat's greeting shows the service button, left of the quick links.
e2e_wait 10 e2e_requests_at_least /chat 1 || e2e_fail "the chat page was not loaded"
sleep 3
click $(($(game_width) - 515)) 19
e2e_wait 10 e2e_chat_shown || e2e_fail "the chat did not open"
sleep 1
e2e_weston_screenshot chat

click $(($(game_width) - 515)) 19
chat_closed() { ! e2e_chat_shown; }
e2e_wait 10 chat_closed || e2e_fail "the chat did not close"

# The boss-key button, right of the quick links, opens its dialog, which
# shows the key the desktop bound.
click $(($(game_width) - 238)) 19
dialog_shown() { [ -n "$(e2e_window_of_size 332x155)" ]; }
e2e_wait 10 dialog_shown || e2e_fail "the boss-key dialog did not open"
sleep 1
e2e_weston_screenshot boss-key-dialog

kill "$E2E_CLIENT"
e2e_log "wayland: passed in ${SECONDS}s"
