#!/usr/bin/env bash
# The X server ends under the client in the game (a log-out without a session
# manager, Xwayland or Xorg ending): the client says in its log that the
# display went and ends with the toolkit's status 1, its exit watcher writes
# no report, and the next start, on a new display, names no crash.
# The helpers take their own arguments, and lib.sh reads the variables.
# shellcheck disable=SC2119,SC2034
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=display-lost
# shellcheck source=tests/e2e/lib.sh disable=SC1091
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

e2e_start_desktop
e2e_start_operator
e2e_new_folder one
export XDG_STATE_HOME="$E2E_FOLDER/state"
reports="$XDG_STATE_HOME/vexlin/crash"

e2e_enter_game_by_page
e2e_expect_game_page
# This run's X server alone.
kill -s TERM "$E2E_DISPLAY_PID"
code=0
e2e_client_exit_code 30 || code=$?
[ "$code" = 1 ] || e2e_fail "the client ended with $code when its display went"
# The exit watcher is one of the run's processes: gone, it has had its say.
e2e_wait 10 e2e_no_leftovers || e2e_fail "left behind: $(e2e_leftovers)"
e2e_log "display-lost: the log of the run whose display went:"
e2e_client_log >&2
e2e_client_log | grep -qx 显示服务器连接已断开 || e2e_fail "the log does not say the display went"
[ -z "$(find "$reports" -name 'crash-*' 2>/dev/null)" ] ||
  e2e_fail "the display's end left a report: $(ls "$reports")"

e2e_start_desktop
e2e_start_client
e2e_wait 30 e2e_login_shown || e2e_fail "no login screen on the new display"
e2e_screenshot next-start
if e2e_client_log | grep -q '崩溃报告'; then e2e_fail "the next start names a crash: $(e2e_client_log)"; fi
e2e_close_login
e2e_expect_clean_exit
e2e_log "display-lost: passed in ${SECONDS}s"
