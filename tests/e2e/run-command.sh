#!/usr/bin/env bash
# The run command as a reader types it, from the project root, on a desktop
# (an X server of this test's own, with a window manager and tray) and with a
# home of this test's own: it sets up (nothing to do where everything is
# installed), builds the default preset (nothing to do once built), starts an
# operator of its own over HTTPS and the client's copy in
# $XDG_DATA_HOME/vexlin/run, which shows the login from that operator. The
# player closes the login screen; the client ends with 0, the command says so
# and ends with it, and nothing of the run is left, its operator included.
# Usage: run-command.sh BUILD_DIR SCREENSHOT_DIR   (BUILD_DIR is the default
# preset's tree, the one the command builds and runs)
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=run-command
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT
root=$(cd "$(dirname "$0")/../.." && pwd)
[ "$(realpath "$BUILD_DIR")" = "$root/build/default" ] || e2e_fail "the run command runs build/default, not $BUILD_DIR"

e2e_start_desktop
# A reader's shell: a home, the display, and nothing of the tests' set-up.
unset QT_QPA_PLATFORM XDG_CONFIG_HOME XDG_STATE_HOME XDG_CACHE_HOME XAUTHORITY VEXLIN_CA_FILE \
  VEXLIN_ADMIN_HOST VEXLIN_RESOURCE_HOST VEXLIN_PORTAL_HOST VEXLIN_API_HOST
export HOME="$E2E_DIR/home" XDG_DATA_HOME="$E2E_DIR/home/.local/share"
mkdir -p "$HOME"
folder="$XDG_DATA_HOME/vexlin/run"
out="$E2E_DIR/run.out"

cd "$root"
# Everything the command starts carries the run's mark (e2e_leftovers).
(VEXLIN_E2E_RUN="$E2E_DIR" exec scripts/run.sh >"$out" 2>&1) &
E2E_CLIENT=$!
command_fail() {
  e2e_log "the command's output:"
  cat "$out" >&2
  e2e_fail "$@"
}
# The set-up and the build come first: a minute or two on a loaded machine.
e2e_wait 180 e2e_login_shown || command_fail "no login screen"
E2E_FOLDER=$folder
E2E_REQUESTS="$folder/requests.jsonl"
client=$(e2e_clients)
[ "$(echo "$client" | wc -l)" = 1 ] || command_fail "not one client: $client"
[ "$(e2e_process_exe "$client") $(e2e_process_cwd "$client")" = "$folder/vexlin $folder" ] ||
  command_fail "the client is not the copy in $folder"
e2e_wait 20 e2e_requests_at_least /mini/qv/login.php 1 || command_fail "the login page did not come from the run's operator"
sleep 1
e2e_screenshot login
e2e_close_login
e2e_expect_exit_0 30 "scripts/run.sh"
e2e_expect_nothing_left

operator=$(sed -n 's/^run: started vexlin-operator on \(https:\/\/127\.0\.0\.1:[0-9]*\) (demo account: player \/ tidewake)$/\1/p' "$out")
[ -n "$operator" ] || command_fail "no line naming the operator over HTTPS"
for line in "run: working folder $folder (Vexlin.log, QZConfig.ini, setup.ini)" \
  "run: web profile $XDG_DATA_HOME/vexlin (cookies, cache); the client's HOME $folder/home trusts $root/build/default/tls/ca.pem" \
  "run: the client ended with 0"; do
  grep -qxF "$line" "$out" || command_fail "no line \"$line\""
done
[ "$(tail -n 1 "$out")" = "run: the client ended with 0" ] || command_fail "the command did not end with the client"
[ "$(stat -c %a "$XDG_DATA_HOME/vexlin") $(stat -c %a "$folder")" = "700 700" ] ||
  command_fail "the data folders are open to others"

[ -s "$folder/Vexlin.log" ] || command_fail "no Vexlin.log in $folder"
log=$(e2e_client_log)
echo "$log" | grep -q '^页面绘制：' || command_fail "Vexlin.log tells no page drawn: $log"
if [ "$(id -u)" = 0 ]; then
  echo "$log" | grep -qx '以 root 身份运行：浏览组件的沙盒已关闭' || command_fail "Vexlin.log does not tell the sandbox is off as root: $log"
fi
! echo "$log" | grep -E 'SSL|certificate|失败|页面拒绝' || command_fail "Vexlin.log names a failure"
e2e_log "run-command: passed in ${SECONDS}s"
