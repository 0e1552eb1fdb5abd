#!/usr/bin/env bash
# The client on a screen scaled to 125, 150 and 200 % (QT_SCALE_FACTOR, a
# virtual screen of 3840 x 2160): a screenshot of the start-up picture with
# its login layer, the game window and the chat at each scale (from the
# pictures drawn at twice the size), and a click at the drawn centre of each
# of the game window's title buttons does what that button does.
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=scales
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

# Screen pixels of logical ones at the scale S.
px() { awk -v v="$1" -v s="$S" 'BEGIN { printf "%d", v * s + 0.5 }'; }

# The window $1 of the size $2 (logical WIDTHxHEIGHT) at the scale, within a
# pixel each way for the rounding of fractional scales.
sized_like() {
  local want_w want_h have_w have_h
  want_w=$(px "${2%x*}") want_h=$(px "${2#*x}")
  IFS=x read -r have_w have_h < <(e2e_size "$1")
  [ $((have_w - want_w)) -ge -1 ] && [ $((have_w - want_w)) -le 1 ] &&
    [ $((have_h - want_h)) -ge -1 ] && [ $((have_h - want_h)) -le 1 ]
}
windows_sized_like() {
  local id
  for id in $(e2e_windows vexlin); do sized_like "$id" "$1" && echo "$id"; done
  return 0
}
login_shown() { [ "$(windows_sized_like 1010x643 | wc -l)" -ge 2 ]; }
layer() {
  local id
  for id in $(windows_sized_like 1010x643); do
    xprop -id "$id" WM_TRANSIENT_FOR | grep -q 'window id' && echo "$id" && return 0
  done
  return 1
}
# The game window mapped at the work area's size (a pixel less where the
# work area is not a whole number of logical pixels).
game_maximised() {
  local game have_w have_h area_w area_h
  game=$(e2e_game_window) && e2e_mapped "$game" || return 1
  IFS=x read -r have_w have_h < <(e2e_size "$game")
  IFS=x read -r area_w area_h < <(e2e_work_area_size)
  [ $((area_w - have_w)) -ge 0 ] && [ $((area_w - have_w)) -le 1 ] &&
    [ $((area_h - have_h)) -ge 0 ] && [ $((area_h - have_h)) -le 1 ]
}
chat_closed() { ! e2e_chat_shown; }
iconic() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }

# The screenshot $2 of the window $1 alone, as it is on the screen.
shot_of() {
  mkdir -p "$SHOTS"
  import -window root -crop "$(xwininfo -id "$1" |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h "+" x "+" y}')" \
    +repage "$SHOTS/scales-$2.png"
  e2e_log "screenshot: $SHOTS/scales-$2.png"
}

# Clicks the logical point ($2, $3) of the window $1 where the screen shows it.
click_at() { xdotool mousemove --window "$1" "$(px "$2")" "$(px "$3")" click 1; }

# The game window's title buttons stand 18 x 18 at 10 from the top, their
# left edges 120 (tray), 90 (minimise), 60 (maximise or restore) and 30
# (exit) from the right edge: their centres, in logical pixels.
title_button_x() { echo $(($(e2e_size "$game" | cut -dx -f1) * 100 / $(px 100) - $1 + 9)); }

# The sum of the pixels the screen shows of the title button $2 of the window $1.
button_picture() {
  local x y
  x=$(($(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}') + $(px "$(title_button_x "$2")") - $(px 9)))
  y=$(($(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}') + $(px 10)))
  import -window root -crop "$(px 18)x$(px 18)+$x+$y" +repage rgb:- 2>/dev/null | md5sum
}
button_changed() { [ "$(button_picture "$1" "$2")" != "$3" ]; }

run_at_scale() {
  S=$1
  local tag="${S/./}" game
  e2e_new_folder "$tag"
  export QT_SCALE_FACTOR=$S
  e2e_start_client
  e2e_wait 30 login_shown || e2e_fail "no login screen at $S"
  sleep 1
  shot_of "$(layer)" "$tag-login"
  local layer_id
  layer_id=$(layer)
  click_at "$layer_id" 653 275
  sleep 0.3
  xdotool type --delay 30 player
  xdotool key Tab
  xdotool type --delay 30 tidewake
  xdotool key Return
  e2e_wait 30 game_maximised || e2e_fail "the game window did not fill the work area at $S"
  e2e_expect_game_page
  game=$(e2e_game_window)
  shot_of "$game" "$tag-game"

  # The chat's greeting shows the service button, left of the quick links;
  # it opens the chat.
  e2e_wait 10 e2e_requests_at_least /chat 1 || e2e_fail "the chat page was not loaded at $S"
  sleep 3
  click_at "$game" "$(title_button_x 515)" 19
  e2e_wait 10 e2e_chat_shown || e2e_fail "the chat did not open at $S"
  sleep 1
  shot_of "$(e2e_chat_window)" "$tag-chat"
  click_at "$game" "$(title_button_x 515)" 19
  e2e_wait 10 chat_closed ||
    e2e_fail "the service button did not close the chat at $S"

  # Restore, then maximise, at the same place: the work-area-maximised game
  # keeps its size, and the button there turns from restore to maximise and back.
  local maximised restored
  maximised=$(button_picture "$game" 60)
  click_at "$game" "$(title_button_x 60)" 19
  e2e_wait 10 button_changed "$game" 60 "$maximised" || e2e_fail "the restore button did not restore the game at $S"
  restored=$(button_picture "$game" 60)
  click_at "$game" "$(title_button_x 60)" 19
  e2e_wait 10 button_changed "$game" 60 "$restored" || e2e_fail "the maximise button did not maximise the game at $S"
  [ "$(button_picture "$game" 60)" = "$maximised" ] || e2e_fail "not the restore button again at $S"
  e2e_wait 10 game_maximised || e2e_fail "the game is not maximised at $S"
  # Hide to the tray; the boss key's command brings it back.
  click_at "$game" "$(title_button_x 120)" 19
  e2e_wait 10 e2e_unmapped "$game" || e2e_fail "the tray button did not hide the game at $S"
  (cd "$E2E_DIR" && "$BUILD_DIR/src/app/vexlin" --boss-key) || e2e_fail "vexlin --boss-key failed at $S"
  e2e_wait 10 game_maximised || e2e_fail "the game did not come back from the tray at $S: $(e2e_size "$game") in $(e2e_work_area_size), $(xwininfo -id "$game" | grep "Map State"), $(xprop -id "$game" WM_STATE _NET_WM_STATE | tr "\n" " ")"
  # Minimise; the window manager brings it back.
  click_at "$game" "$(title_button_x 90)" 19
  e2e_wait 10 iconic "$game" || e2e_fail "the minimise button did not minimise the game at $S"
  xdotool windowactivate "$game"
  e2e_wait 10 game_maximised || e2e_fail "the game did not come back from the taskbar at $S"
  # Exit asks first; yes ends the client.
  click_at "$game" "$(title_button_x 30)" 19
  e2e_wait 10 xdotool search --onlyvisible --name '^提示$' || e2e_fail "the exit button asked nothing at $S"
  xdotool windowactivate --sync "$(xdotool search --onlyvisible --name '^提示$' | head -n1)" key y
  e2e_expect_clean_exit
  unset QT_SCALE_FACTOR
}

e2e_start_desktop 3840x2160
e2e_start_operator
for scale in ${E2E_SCALES:-1.25 1.5 2}; do run_at_scale "$scale"; done
e2e_log "scales: passed in ${SECONDS}s"
