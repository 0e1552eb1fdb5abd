#!/usr/bin/env bash
# Chinese typed through fcitx5, as most Chinese players type: in the login
# layer's account field, Ctrl+Space switches to pinyin, "nihao" and a space
# become 你好. The field holds 你好, the form posts it, and the operator's
# refusal shows it back in the field. fcitx5 runs on the run's own session
# bus with a profile of its own; the client reaches it through fcitx5's Qt
# input-context plugin (QT_IM_MODULE=fcitx).
set -euo pipefail

# The whole run, bus included, is the child of dbus-run-session, which ends
# the bus when the run ends; fcitx5 and the client find it by the address
# it exports.
run_on_own_bus() {
  [ -n "${CHINESE_INPUT_OWN_BUS:-}" ] && return 0
  CHINESE_INPUT_OWN_BUS=1 exec dbus-run-session -- "$0" "$@"
}
run_on_own_bus "$@"

BUILD_DIR="$1" SHOTS="$2" E2E_CASE=chinese-input
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

ACCOUNT_FIELD_X=653 ACCOUNT_FIELD_Y=275

# A home of the run's own whose fcitx5 profile has the US keyboard first
# (what Ctrl+Space leaves) and pinyin second (what it switches to).
write_fcitx_profile() {
  export HOME="$E2E_DIR/home" XDG_CONFIG_HOME="$E2E_DIR/home/.config"
  mkdir -p "$XDG_CONFIG_HOME/fcitx5"
  cat >"$XDG_CONFIG_HOME/fcitx5/profile" <<'EOF'
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
EOF
}

# Asks the bus without starting anything: the bus would start another
# fcitx5 for a call to a name that nobody holds yet.
fcitx_on_bus() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner string:org.fcitx.Fcitx5 | grep -q 'boolean true'
}
fcitx_answers() { fcitx_on_bus && fcitx5-remote; }
fcitx_pid() {
  dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.fcitx.Fcitx5 | awk '{print $2}'
}

# The clipboard watcher would read every copy the test makes; nothing here
# runs on Wayland.
start_fcitx() {
  fcitx5 -d --disable clipboard,wayland,waylandim >"$E2E_DIR/fcitx5.log" 2>&1 ||
    e2e_fail "fcitx5 did not start: $(tail -n 5 "$E2E_DIR/fcitx5.log")"
  e2e_wait 20 fcitx_answers || e2e_fail "fcitx5 does not answer on the bus"
  FCITX_PID=$(fcitx_pid)
  [ -n "$FCITX_PID" ] || e2e_fail "no process holds fcitx5's name on the bus"
}

# fcitx5's state for the focused field: 1 the keyboard, 2 the input method.
fcitx_state_is() { [ "$(fcitx5-remote)" = "$1" ]; }

start_client_with_fcitx() {
  export QT_IM_MODULE=fcitx
  e2e_new_folder one
  e2e_start_client
  e2e_wait 30 e2e_login_shown || e2e_fail "no login screen"
  sleep 1
  e2e_screenshot login
}

click_account_field() {
  local layer
  layer=$(e2e_layer) || e2e_fail "no login layer"
  xdotool mousemove --window "$layer" "$ACCOUNT_FIELD_X" "$ACCOUNT_FIELD_Y" click 1
  sleep 0.3
}

# Ctrl+Space, fcitx5's trigger key, toggles between the keyboard and pinyin.
toggle_input_method() {
  xdotool key ctrl+space
  e2e_wait 10 fcitx_state_is "$1" || e2e_fail "Ctrl+Space left fcitx5 in state $(fcitx5-remote), not $1"
}

type_nihao() {
  click_account_field
  e2e_wait 10 fcitx_state_is 1 || e2e_fail "the account field has no input context in fcitx5"
  toggle_input_method 2
  [ "$(fcitx5-remote -n)" = pinyin ] || e2e_fail "fcitx5 switched to $(fcitx5-remote -n), not pinyin"
  xdotool type --delay 80 nihao
  sleep 1
  e2e_screenshot pinyin-candidates
  xdotool key space
  sleep 0.5
  # Back to the keyboard for the password, as a player would.
  toggle_input_method 1
  e2e_screenshot typed
}

clipboard() { xclip -selection clipboard -o 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" = "$1" ]; }
clipboard_is_not() { ! clipboard_is "$1"; }

# A known text in the clipboard, held by xclip until the page copies (or
# the X server ends).
clipboard_set() {
  printf '%s' "$1" | xclip -selection clipboard -quiet -i >/dev/null 2>&1 &
  e2e_wait 10 clipboard_is "$1" || e2e_fail "xclip did not take the clipboard"
}

# The account field's value as the page gives it: all of it selected and
# copied by the page.
expect_account_field() {
  local before="(nothing copied from the account field)"
  clipboard_set "$before"
  click_account_field
  xdotool key ctrl+a ctrl+c
  e2e_wait 10 clipboard_is_not "$before" ||
    e2e_fail "the account field gave nothing to copy $2"
  clipboard_is "$1" || e2e_fail "the account field holds '$(clipboard)', not '$1' $2"
}

refused_logins() {
  grep '"target":"/mini/qv/login.php"' "$E2E_REQUESTS" | grep '"method":"POST"' | grep -c '"status":200' || true
}
refused_logins_are() { [ "$(refused_logins)" = "$1" ]; }

# The operator refuses the account 你好 and renders the form again with the
# account it received in the field; the page reports its load.
submit_and_expect_refusal() {
  xdotool key Tab
  xdotool type --delay 30 tidewake
  xdotool key Return
  e2e_wait 20 refused_logins_are 1 || e2e_fail "the operator did not refuse one login"
  e2e_wait 20 e2e_requests_at_least "/loaded?page=login" 2 || e2e_fail "the refused login's page did not load"
  sleep 1
  e2e_screenshot refused
}

# fcitx5 left its starter behind (-d), so nobody here reaps it: an ended
# one may stay a zombie.
fcitx_running() {
  [ -n "${FCITX_PID:-}" ] && [ "$(cat "/proc/$FCITX_PID/comm" 2>/dev/null)" = fcitx5 ] &&
    [ "$(awk '{print $3}' "/proc/$FCITX_PID/stat" 2>/dev/null)" != Z ]
}
fcitx_ended() { ! fcitx_running; }

stop_fcitx() {
  fcitx5-remote -e
  e2e_wait 10 fcitx_ended || e2e_fail "fcitx5 did not end"
}

# fcitx5 is stopped before the desktop it works on; the bus ends with
# dbus-run-session.
cleanup() {
  if fcitx_running; then kill "$FCITX_PID" 2>/dev/null || true; fi
  e2e_cleanup
}
trap cleanup EXIT

write_fcitx_profile
e2e_start_desktop 1920x1080
start_fcitx
# shellcheck disable=SC2119 # the operator with its default options
e2e_start_operator
start_client_with_fcitx
type_nihao
expect_account_field 你好 "after typing"
submit_and_expect_refusal
expect_account_field 你好 "after the refused login"
e2e_close_login
e2e_expect_clean_exit
stop_fcitx
e2e_log "chinese-input: passed in ${SECONDS}s"
