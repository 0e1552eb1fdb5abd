#!/usr/bin/env bash
# Renderers that cannot start (the engine's helper out of step with the
# client after a system upgrade, a process limit): for 20 s the login page,
# then the game and the chat, start a bounded number of renderers and log a
# bounded number of lines, and the login layer and the game window show the
# client's own panel; once renderers start again, its button brings the page
# back before the next retry would, and the next retry brings the chat back.
# The helpers take their own arguments, and lib.sh reads the variables.
# shellcheck disable=SC2119,SC2034
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=renderer-loop
# shellcheck source=tests/e2e/lib.sh disable=SC1091
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

# Every renderer starts through this prefix, which counts it and, while the
# flag file is there, ends at once as a renderer that cannot run does.
prefix="$E2E_DIR/renderer-prefix"
starts="$E2E_DIR/renderer-starts"
broken="$E2E_DIR/renderer-broken"
cat >"$prefix" <<EOF
#!/bin/sh
echo "\$(date +%T.%N) \$*" >>"$starts"
[ ! -e "$broken" ] || exit 1
exec "\$@"
EOF
chmod +x "$prefix"
export QTWEBENGINE_CHROMIUM_FLAGS="--renderer-cmd-prefix=$prefix"

# The figures of a 20-second window, each at most $2 starts and $3 lines.
window=20
renderer_starts() { [ -e "$starts" ] && wc -l <"$starts" || echo 0; }
log_lines() { e2e_client_log | grep -c '页面进程' || true; }
expect_bounded() {
  local name=$1 most_starts=$2 most_lines=$3 started lines
  started=$(renderer_starts)
  lines=$(($(log_lines) - lines_before))
  e2e_log "renderer-loop: $name, ${window} s without renderers: $started renderer starts, $lines log lines:"
  e2e_client_log | grep '页面进程' | tail -n "$lines" >&2
  ((started <= most_starts)) || e2e_fail "$name: $started renderer starts in ${window} s: $(cat "$starts")"
  ((lines <= most_lines)) || e2e_fail "$name: $lines log lines in ${window} s"
}

# The point ($2, $3) of window $1 on the screen.
on_screen() {
  xwininfo -id "$1" |
    awk -v x="$2" -v y="$3" '/Absolute upper-left X/ {ax=$4} /Absolute upper-left Y/ {ay=$4} END {print ax + x, ay + y}'
}

# Where the panel's button stands in window $1 whose browser has its top-left
# corner at ($2, $3) and the size $4 x $5: the panel's card (360 x 176) is in
# the browser's middle, the button (120 x 32) 124 pixels below its top.
# Prints the button's middle, then a point of its face left of its text.
try_now_button() {
  local left=$(($2 + ($4 - 360) / 2)) top=$(($3 + ($5 - 176) / 2))
  echo "$((left + 180)) $((top + 140)) $((left + 126)) $((top + 140))"
}

# Screenshot $2 of window $1 shows the panel, its button at $3 (as
# try_now_button prints it), in the gold of the pictures; then clicks the
# button.
expect_panel_and_try_now() {
  local window=$1 name=$2 middle_x middle_y face_x face_y colour
  read -r middle_x middle_y face_x face_y <<<"$3"
  e2e_screenshot "$name"
  read -r face_x face_y <<<"$(on_screen "$window" "$face_x" "$face_y")"
  colour=$(convert "$SHOTS/$E2E_CASE-$name.png" -format "%[pixel:p{$face_x,$face_y}]" info:)
  [ "$colour" = "srgb(216,174,90)" ] || e2e_fail "$name: no panel's button at $face_x,$face_y ($colour)"
  xdotool mousemove --window "$window" "$middle_x" "$middle_y" click 1
}

# Waits, until 29 s after $1 (in SECONDS, when the page's retry was logged),
# for the page $2 to have loaded $3 times: before the next retry.
expect_back_before_retry() {
  local budget=$(($1 + 29 - SECONDS))
  ((budget > 0)) || e2e_fail "$2: no time left before the retry"
  e2e_wait "$budget" e2e_requests_at_least "/loaded?page=$2" "$3" ||
    e2e_fail "the $2 page did not come back from the panel's button"
}

retry_logged() { e2e_client_log | grep -q "页面进程再次异常退出：$1，"; }

# Renderer processes of the running client.
renderers() {
  local pid
  for pid in $(e2e_leftovers); do
    tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q -- '--type=renderer' && echo "$pid"
  done
  return 0
}

e2e_start_desktop
e2e_start_operator
e2e_new_folder one

# The login page, from the client's start.
touch "$broken"
lines_before=0
e2e_start_client
started=$SECONDS
e2e_wait "$window" retry_logged login || e2e_fail "no retry logged for the login page"
login_retry=$SECONDS
sleep $((started + window - SECONDS))
# The login page's three, and the one of the hidden page that readies a
# connection when the update check is still on its way once the picture is
# shown; that page goes with its renderer.
expect_bounded "the login page" 4 3
e2e_wait 10 e2e_login_shown || e2e_fail "no login screen"
layer=$(e2e_layer) || e2e_fail "no login layer"
rm "$broken"
expect_panel_and_try_now "$layer" login-panel "$(try_now_button "$layer" 331 95 602 470)"
expect_back_before_retry "$login_retry" login 1
sleep 1
e2e_screenshot login-back

# The game and the chat, their renderers killed and none starting again.
e2e_login_by_page
e2e_wait 30 e2e_game_shown || e2e_fail "the game window did not map at the work area's size"
e2e_wait 20 e2e_requests_at_least "/loaded?page=game" 1 || e2e_fail "the game page did not load"
e2e_wait 20 e2e_requests_at_least "/loaded?page=chat" 1 || e2e_fail "the chat page did not load"
touch "$broken"
: >"$starts"
lines_before=$(log_lines)
for pid in $(renderers); do kill -9 "$pid"; done
started=$SECONDS
e2e_wait "$window" retry_logged game || e2e_fail "no retry logged for the game page"
game_retry=$SECONDS
sleep $((started + window - SECONDS))
expect_bounded "the game and the chat" 6 6
retry_logged chat || e2e_fail "no retry logged for the chat"
game=$(e2e_game_window) || e2e_fail "no game window"
read -r width height <<<"$(e2e_size "$game" | tr x ' ')"
rm "$broken"
# The game's browser: inside the 2-pixel border, below the 35-pixel caption.
expect_panel_and_try_now "$game" game-panel "$(try_now_button "$game" 2 37 $((width - 4)) $((height - 39)))"
expect_back_before_retry "$game_retry" game 2
e2e_wait 45 e2e_requests_at_least "/loaded?page=chat" 2 || e2e_fail "the chat page did not come back"
sleep 1
e2e_screenshot game-back
e2e_exit_by_button
e2e_expect_clean_exit
e2e_log "renderer-loop: passed in ${SECONDS}s"
