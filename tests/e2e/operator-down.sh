#!/usr/bin/env bash
# The operator down: the update check fails and the client still shows its
# login screen (with the engine's page for the address it cannot reach).
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=operator-down
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

e2e_start_desktop
e2e_start_operator
kill "${E2E_PIDS[-1]}"
wait "${E2E_PIDS[-1]}" 2>/dev/null || true
e2e_new_folder one
e2e_start_client
e2e_wait 60 e2e_login_shown || e2e_fail "no login screen with the operator down"
sleep 1
e2e_screenshot login
# A refused connection is no reply: nothing to install, nothing logged but
# how the pages are drawn and, as root, the engine's sandbox off.
[ ! -e "$E2E_FOLDER/KobSetup.exe" ] || e2e_fail "a setup program appeared"
unexpected=$(e2e_client_log | grep -v -e '^页面绘制：' -e '^以 root 身份运行：浏览组件的沙盒已关闭$' || true)
[ -z "$unexpected" ] || e2e_fail "unexpected log lines: $unexpected"
e2e_close_login
e2e_expect_clean_exit
e2e_log "operator-down: passed in ${SECONDS}s"
