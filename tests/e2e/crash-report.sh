#!/usr/bin/env bash
# The client's own crash: in the game, sent SIGSEGV and then SIGABRT from
# outside, it ends by each signal (the exit status shows it) and leaves a
# report in the player's report folder whose stack names the client's code;
# the next start names that report in its log. Killed with SIGKILL in the
# game, it leaves its exit watcher's report, which the next start names; a
# clean end leaves none.
# The helpers take their own arguments, and lib.sh reads the variables.
# shellcheck disable=SC2119,SC2034
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=crash-report
# shellcheck source=tests/e2e/lib.sh disable=SC1091
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT
# The report is what is looked at, not a core dump.
ulimit -c 0

e2e_start_desktop
e2e_start_operator
e2e_new_folder one
export XDG_STATE_HOME="$E2E_FOLDER/state"
reports="$XDG_STATE_HOME/vexlin/crash"

newest_report() { find "$reports" -name 'crash-*.txt' -printf '%T@ %p\n' | sort -n | tail -n1 | cut -d' ' -f2-; }

# Whether the main thread of the process $1 sleeps in poll or ppoll (system
# calls 7 and 271), as an event loop with nothing to do does.
ui_thread_waiting() {
  local call
  read -r call _ <"/proc/$1/syscall" || return 1
  [ "$call" = 7 ] || [ "$call" = 271 ]
}

# Sends the client in the game the signal $1 (number $2); sets report to
# the report it left.
crash_in_game() {
  local code=0
  e2e_expect_game_page
  # Sent while the UI thread waits in its event loop: a signal that lands
  # inside the web engine's own drawing may find no unwind tables there to
  # walk the stack up to the client's code.
  e2e_wait 10 ui_thread_waiting "$E2E_CLIENT" || e2e_fail "the UI thread never waited for events"
  kill -s "$1" "$E2E_CLIENT"
  e2e_client_exit_code 30 || code=$?
  [ "$code" = $((128 + $2)) ] || e2e_fail "the client ended with $code after SIG$1"
  report=$(newest_report)
  [ -n "$report" ] || e2e_fail "no crash report after SIG$1"
  e2e_log "crash-report: the report after SIG$1, $report:"
  cat "$report" >&2
  [ "$(stat -c %a "$reports")" = 700 ] || e2e_fail "the report folder has mode $(stat -c %a "$reports")"
  [ "$(stat -c %a "$report")" = 600 ] || e2e_fail "the report has mode $(stat -c %a "$report")"
  grep -q "^潮汐 1.0.0.6 崩溃报告\$" "$report" || e2e_fail "no title in the report"
  grep -q "^信号：$2 SIG$1，由进程 $$ 发出\$" "$report" || e2e_fail "the report does not name SIG$1 and its sender"
  grep -qE '^#[0-9]+ +0x[0-9a-f]{16} [^ ]+\+0x[0-9a-f]+ \(vexlin\)$' "$report" ||
    e2e_fail "no frame of the client's code in the report"
}

# The next start names the report $1 in its log, with the stack's names as
# source shows them.
expect_announced() {
  e2e_client_log | grep -qx "客户端上次异常结束，崩溃报告：$1" || e2e_fail "the log does not name $1: $(e2e_client_log)"
  grep -q 'CWinApp::Run()+0x' "$1" || e2e_fail "the report names no CWinApp::Run() once announced"
}

e2e_enter_game_by_page
crash_in_game SEGV 11
segv_report=$report

e2e_enter_game_by_page
expect_announced "$segv_report"
crash_in_game ABRT 6

# The report the exit watcher of the client $1 wrote, once it did.
watcher_report() { grep -l '^客户端结束时没有留下一句话：' "$reports"/crash-*-"$1".txt 2>/dev/null; }

e2e_enter_game_by_page
expect_announced "$report"
killed=$E2E_CLIENT
kill -s KILL "$killed"
code=0
e2e_client_exit_code 30 || code=$?
[ "$code" = 137 ] || e2e_fail "the client ended with $code after SIGKILL"
e2e_wait 10 watcher_report "$killed" || e2e_fail "no report of the exit watcher after SIGKILL"
report=$(watcher_report "$killed")
e2e_log "crash-report: the report after SIGKILL, $report:"
cat "$report" >&2

e2e_start_client
e2e_wait 30 e2e_login_shown || e2e_fail "no login screen after the kill"
e2e_client_log | grep -qx "客户端上次异常结束，崩溃报告：$report" || e2e_fail "the log does not name $report: $(e2e_client_log)"
[ "$(e2e_client_log | grep -c '崩溃报告')" = 1 ] || e2e_fail "not one report named: $(e2e_client_log)"
e2e_close_login
e2e_expect_clean_exit
[ "$(find "$reports" -name 'crash-*.txt' | wc -l)" = 3 ] || e2e_fail "a clean end left a report: $(ls "$reports")"
e2e_log "crash-report: passed in ${SECONDS}s"
