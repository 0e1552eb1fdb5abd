#!/usr/bin/env bash
# The Debian package as a player has it: built with CPack, unpacked by root,
# and used by an ordinary user. The launcher copies the client into the
# player's folder and starts it there; the update installs into that folder
# and the client logs in by itself after it; the boss key set in its dialog
# is kept there and works after a restart; every window carries the entry's
# class and the chat opens over the game; the player's files are the
# player's alone, and the package's files never change.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=package
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

# Ctrl+Alt+B as the client stores it: the modifiers' bits (MOD_CONTROL 2,
# MOD_ALT 1) above the virtual key 'B'.
boss_key_value=$(((3 << 16) | 66))

e2e_unpack_package
launcher="$E2E_ROOT/usr/bin/vexlin"
package_before=$(e2e_tree_sums "$E2E_ROOT")
e2e_new_player
data="$E2E_PLAYER_HOME/.local/share/vexlin"
client="$data/client"
E2E_FOLDER="$E2E_DIR/output"
e2e_start_desktop 1920x1080
e2e_start_operator --update-to 1.0.0.7 --check-delay 3000
e2e_log "player: uid $E2E_PLAYER_ID (no account), home $E2E_PLAYER_HOME"
if e2e_as_player test -w "$E2E_ROOT/usr/lib/vexlin/vexlin"; then
  e2e_fail "the player may write the package's client: not a player's view of the package"
fi
e2e_as_player test -x "$launcher" || e2e_fail "the player cannot run $launcher"

# Whether the process $1 is the player's client, started in client/.
expect_player_client() {
  [ "$(e2e_process_uid "$1")" = "$E2E_PLAYER_ID" ] || e2e_fail "the client runs as uid $(e2e_process_uid "$1")"
  [ "$(e2e_process_cwd "$1")" = "$client" ] || e2e_fail "the client runs in $(e2e_process_cwd "$1")"
  [ "$(e2e_process_exe "$1")" = "$client/vexlin" ] || e2e_fail "the client runs $(e2e_process_exe "$1")"
}

# Every window the client $1 has made so far carries the class the desktop
# entry names; each is listed with its size.
expect_class_vexlin() {
  local id hint
  echo "package: the client's windows (xprop WM_CLASS) $2"
  for id in $(xdotool search --pid "$1" 2>/dev/null); do
    hint=$(xprop -id "$id" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = //p')
    [ -n "$hint" ] || continue
    echo "  $id $(e2e_size "$id") $hint"
    [ "${hint##*, }" = '"vexlin"' ] || e2e_fail "window $id has the class $hint"
  done
}

# The game window's boss-key link, left of the window buttons, opens the
# dialog (332 x 155); the check box turns the boss key on, the combination
# is typed (Ctrl+Alt+B), and the confirm button stores it. $1: the client.
boss_dialog() { e2e_window_of_size 332x155; }
set_boss_key() {
  local game dialog
  game=$(e2e_game_window)
  xdotool mousemove --window "$game" "$(($(e2e_size "$game" | cut -dx -f1) - 239))" 19 click 1
  e2e_wait 10 boss_dialog || e2e_fail "the boss-key link opened no dialog"
  dialog=$(boss_dialog)
  xdotool windowactivate --sync "$dialog" 2>/dev/null || true
  xdotool mousemove --window "$dialog" 50 122 click 1
  sleep 0.5
  # Held as a player holds them: the dialog asks the X server which
  # modifiers are down when the key arrives.
  xdotool keydown ctrl alt b
  sleep 0.5
  xdotool keyup b alt ctrl
  sleep 0.3
  e2e_screenshot boss-key-dialog
  expect_class_vexlin "$1" "with the boss-key dialog open"
  xdotool mousemove --window "$dialog" 262 67 click 1
  e2e_wait 10 e2e_unmapped "$dialog" || e2e_fail "the boss-key dialog stayed open"
}

# First start: the launcher makes the player's copy and starts it; the
# operator offers 1.0.0.7, the setup lands beside the copy, and the client
# ends for it.
e2e_start_player_client "$launcher"
e2e_screenshot_update_picture update-picture 30
expect_player_client "$E2E_CLIENT"
# The copy ends for the setup, which puts it back and starts it; the token
# logs it in.
e2e_expect_update_installed "$client"
restarted=$(e2e_clients)
[ "$(wc -w <<<"$restarted")" = 1 ] || e2e_fail "not one client after the update: $restarted"
expect_player_client "$restarted"
copy_inode=$(stat -c %i "$client/vexlin")

# The boss key, set in its dialog, is stored in the player's folder.
set_boss_key "$restarted"
e2e_wait 10 grep -q "^HotKey=$boss_key_value" "$client/QZConfig.ini" ||
  e2e_fail "QZConfig.ini in the player's folder does not hold the boss key"
e2e_exit_by_button
e2e_expect_nothing_left

# Whether the web engine of the client $1 runs its renderers sandboxed: the
# zygote they come from (not the one of the engine's unsandboxed helpers)
# runs in a user namespace of its own.
expect_engine_sandboxed() {
  local pid args zygotes=0
  for pid in $(pgrep -P "$1"); do
    args=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || continue
    [[ "$args" == *--type=zygote* && "$args" != *--no-zygote-sandbox* ]] || continue
    zygotes=$((zygotes + 1))
    [ "$(readlink "/proc/$pid/ns/user")" != "$(readlink "/proc/$1/ns/user")" ] ||
      e2e_fail "the engine's renderers run unsandboxed: $args"
  done
  ((zygotes > 0)) || e2e_fail "the client $1 has no zygote for its renderers"
}

# A restart through the launcher: the copy is the same file, the login is
# the page's, and the stored boss key hides and shows the game. The player's
# QTWEBENGINE_DISABLE_SANDBOX is ignored, and the log says so.
QTWEBENGINE_DISABLE_SANDBOX=1 PLAYER_PASS=QTWEBENGINE_DISABLE_SANDBOX e2e_start_player_client "$launcher"
e2e_wait 30 e2e_login_shown || e2e_fail "no login screen on the restart"
expect_player_client "$E2E_CLIENT"
expect_engine_sandboxed "$E2E_CLIENT"
e2e_client_log "$client" | grep -qx '环境变量 QTWEBENGINE_DISABLE_SANDBOX 用于关闭浏览组件的沙盒，已忽略' ||
  e2e_fail "the log does not name the player's QTWEBENGINE_DISABLE_SANDBOX: $(e2e_client_log "$client")"
[ "$(stat -c %i "$client/vexlin")" = "$copy_inode" ] || e2e_fail "the launcher replaced the copy"
sleep 1
e2e_login_by_page
e2e_wait 30 e2e_game_shown || e2e_fail "the game window did not map after the login"
e2e_expect_game_page
game=$(e2e_game_window)

# The game window's instance is the per-process class name other programs find.
[ "$(xprop -id "$game" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = //p')" = \
  "\"VexlinGameWndClass_XC$E2E_CLIENT\", \"vexlin\"" ] || e2e_fail "the game window's WM_CLASS is not its own"

# The chat opens centred over the game, not over its caption strip.
e2e_wait 15 e2e_service_blinks || e2e_fail "no greeting from the chat"
xdotool mousemove --window "$game" $(($(e2e_size "$game" | cut -dx -f1) - 515)) 19 click 1
e2e_wait 10 e2e_chat_shown || e2e_fail "the chat did not open"
chat=$(e2e_chat_window)
centre() { xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
  /Width:/ {w=$2} /Height:/ {h=$2} END {print int(x + w / 2) " " int(y + h / 2)}'; }
read -r chat_x chat_y <<<"$(centre "$chat")"
read -r game_x game_y <<<"$(centre "$game")"
((chat_x - game_x <= 2 && game_x - chat_x <= 2 && chat_y - game_y <= 2 && game_y - chat_y <= 2)) ||
  e2e_fail "the chat is centred at $chat_x,$chat_y, the game at $game_x,$game_y"
sleep 1
e2e_screenshot chat
expect_class_vexlin "$E2E_CLIENT" "with the chat open"

xdotool key ctrl+alt+b
e2e_wait 10 e2e_unmapped "$game" || e2e_fail "the stored boss key did not hide the game after the restart"
e2e_screenshot boss-key-hidden
xdotool key ctrl+alt+b
e2e_wait 10 e2e_game_shown || e2e_fail "the boss key did not show the game again"
e2e_screenshot boss-key-shown
e2e_exit_by_button
e2e_expect_clean_exit

# The player's folder: what it holds, with modes and owners.
echo "package: the player's folder"
ls -la "$data" "$client"
stat -c '%A %a %u:%g %n' "$data" "$client" "$client"/*
expect_mode() {
  [ "$(stat -c %a "$2")" = "$1" ] || e2e_fail "$2 has mode $(stat -c %a "$2"), not $1"
}
expect_mode 700 "$data"
expect_mode 700 "$client"
expect_mode 700 "$client/vexlin"
expect_mode 600 "$client/Vexlin.log"
expect_mode 600 "$client/QZConfig.ini"
if [ -e "$client/setup.ini" ]; then
  expect_mode 600 "$client/setup.ini"
fi
open=$(find "$data" ! -type l -perm /077)
[ -z "$open" ] || e2e_fail "open to group or others: $open"
foreign=$(find "$E2E_PLAYER_HOME" ! -user "$E2E_PLAYER_ID")
[ -z "$foreign" ] || e2e_fail "not the player's: $foreign"
# The client's own files are in client/ and nowhere else: not in the home
# it was started from, not beside the web profile.
strays=$(find "$E2E_PLAYER_HOME" -type f \( -name Vexlin.log -o -name QZConfig.ini -o -name setup.ini \
  -o -name 'KobSetup*' -o -name 'vexlin*' -o -name update.lock \) ! -path "$client/*")
[ -z "$strays" ] || e2e_fail "the client's files outside client/: $strays"

# The package's files, byte for byte as they were unpacked.
diff <(echo "$package_before") <(e2e_tree_sums "$E2E_ROOT") >&2 || e2e_fail "the package's files changed"
e2e_log "package: passed in ${SECONDS}s"
