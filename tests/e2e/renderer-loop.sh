#!/usr/bin/env bash
# Renderers that cannot start (the engine's helper out of step with the
# client after a system upgrade, a process limit): for 20 s the login page,
# then the game and the chat, start a bounded number of renderers and log a
# bounded number of lines; once renderers start again, the next retry
# brings each page back.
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
sleep "$window"
expect_bounded "the login page" 3 3
e2e_screenshot login-without-renderer
rm "$broken"
e2e_wait 45 e2e_requests_at_least "/loaded?page=login" 1 || e2e_fail "the login page did not come back"
e2e_wait 10 e2e_login_shown || e2e_fail "no login screen"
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
sleep "$window"
expect_bounded "the game and the chat" 6 6
for page in game chat; do
  grep -q "：$page，" <(e2e_client_log) || e2e_fail "nothing logged for the $page"
done
e2e_screenshot game-without-renderer
rm "$broken"
e2e_wait 45 e2e_requests_at_least "/loaded?page=game" 2 || e2e_fail "the game page did not come back"
e2e_wait 45 e2e_requests_at_least "/loaded?page=chat" 2 || e2e_fail "the chat page did not come back"
sleep 1
e2e_screenshot game-back
e2e_exit_by_button
e2e_expect_clean_exit
e2e_log "renderer-loop: passed in ${SECONDS}s"
