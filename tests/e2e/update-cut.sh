#!/usr/bin/env bash
# An update cut short, as a power cut or the end of a session cuts it: every
# program of the player is killed at a step of the update (or, with
# "random N", at N random moments), then a plain `vexlin`, the package's
# launcher, must start a client that reaches the login within 20 s, and the
# player's QZConfig.ini and setup.ini must be as they were. The player runs
# the installed package as an ordinary user; the operator's setup program
# really writes the new client: the first kind copies it over the executable
# in place, a piece at a time, the second puts the backup back after a wait.
# Usage: update-cut.sh BUILD_DIR SHOTS [random N]
set -euo pipefail
BUILD_DIR="$1" SHOTS="$2" E2E_CASE=update-cut
mode=${3:-steps}
runs=${4:-30}
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

e2e_unpack_package
launcher="$E2E_ROOT/usr/bin/vexlin"
new_client="$E2E_ROOT/usr/lib/vexlin/vexlin"
e2e_new_player
data="$E2E_PLAYER_HOME/.local/share/vexlin"
client="$data/client"
E2E_FOLDER="$E2E_DIR/output"
e2e_start_desktop 1920x1080

# The two setups, padded so that their download takes a few seconds at the
# rate the operator sends them. Each says where it is in a file beside the
# executable, closes the install lock before it starts the client, and
# starts it as the operator's setup does.
write_setup() {
  local kind=$1 file="$E2E_DIR/setup-$1.sh"
  {
    cat <<'SETUP'
#!/bin/sh
set -eu
folder=${VEXLIN_EXECUTABLE%/*}
: >"$folder/setup.started"
sleep 0.5
SETUP
    if [ "$kind" = copy ]; then
      printf 'new=%s\n' "$new_client"
      cat <<'SETUP'
size=$(stat -c %s "$new")
step=1048576
pieces=$(((size + step - 1) / step))
piece=0
while [ "$piece" -lt "$pieces" ]; do
  dd if="$new" of="$VEXLIN_EXECUTABLE" bs=$step skip=$piece seek=$piece count=1 conv=notrunc status=none
  piece=$((piece + 1))
  [ "$piece" -ne $((pieces / 2)) ] || : >"$folder/setup.half"
  sleep 0.05
done
chmod 0700 "$VEXLIN_EXECUTABLE"
rm -f "$VEXLIN_BACKUP"
SETUP
    else
      cat <<'SETUP'
: >"$folder/setup.waiting"
sleep 0.5
mv -f "$VEXLIN_BACKUP" "$VEXLIN_EXECUTABLE"
SETUP
    fi
    cat <<'SETUP'
rm -f "$folder/update.backup"
eval "exec ${VEXLIN_INSTALL_LOCK_FD:-3}>&-"
cd "$folder" && exec setsid "$VEXLIN_EXECUTABLE" </dev/null >/dev/null 2>&1
SETUP
    # Padding, so that the download takes a few seconds at the operator's
    # rate; the shell never reads past the exec above.
    head -c "$setup_padding" /dev/zero | tr '\0' '#'
    printf '\n'
  } >"$file"
}
# The steps keep more than the download manager's buffer (1 MiB) of a cut
# download, to see it resumed; the random runs want a short update.
setup_padding=3000000
[ "$mode" != random ] || setup_padding=1000000
setup_rate=1000000
write_setup copy
write_setup restore

# A fresh player's folder with settings of its own, and an operator that
# offers 1.0.0.7 with the setup of kind $1.
new_run() {
  e2e_kill_player_programs
  [ -z "${run_operator:-}" ] || { kill "$run_operator" 2>/dev/null || true; }
  rm -rf "$client"
  e2e_as_player mkdir -p "$client"
  e2e_as_player sh -c "printf '[Config]\\r\\nHotKey=196674\\r\\n' >'$client/QZConfig.ini'"
  e2e_as_player sh -c "printf '[Other]\\r\\nKept=yes\\r\\n' >'$client/setup.ini'"
  e2e_start_operator --update-to 1.0.0.7 --setup-file "$E2E_DIR/setup-$1.sh" --setup-rate "$setup_rate"
  run_operator=$OPERATOR_PID
}

# Where the update is, as the files beside the player's executable say.
backup_recorded() { [ -e "$client/update.backup" ]; }
setup_started() { [ -e "$client/setup.started" ]; }
copy_halfway() { [ -e "$client/setup.half" ]; }
restore_waiting() { [ -e "$client/setup.waiting" ]; }
downloading() { e2e_downloading "$client"; }
moved_aside() { [ ! -e "$client/vexlin" ] && [ -e "$client/update.backup" ]; }

# A plain start after the cut reaches the login, with the settings intact.
expect_recovered() {
  local started=$SECONDS
  e2e_start_player_client "$launcher"
  e2e_wait 20 e2e_login_shown ||
    e2e_fail "$1: no login within 20 s after the cut ($(find "$client" -mindepth 1 -printf '%f '))"
  e2e_log "$1: login $((SECONDS - started)) s after the cut: $(cat "$client/launcher.log" 2>/dev/null || true)"
  [ "$(cat "$client/QZConfig.ini")" = "$(printf '[Config]\r\nHotKey=196674\r')" ] ||
    e2e_fail "$1: QZConfig.ini changed"
  grep -q '^Kept=yes' "$client/setup.ini" || e2e_fail "$1: setup.ini lost its content"
  if [ -s "$client/launcher.log" ]; then
    grep -q '启动器修复了程序目录' <(e2e_client_log "$client") ||
      e2e_fail "$1: the client's log does not say what was repaired"
  fi
}

# The client that started after a cut download fetched the rest of the setup
# only, and installed it whole.
expect_resumed() {
  local size sent rest
  size=$(stat -c %s "$E2E_DIR/setup-copy.sh")
  sent=$(grep '"target":"/tavro/KobSetup.exe?' "$E2E_REQUESTS" | sed -n 's/.*"sent":\([0-9]*\).*/\1/p' | paste -sd ' ')
  e2e_log "during-the-download: the setup's $size bytes went out as $sent"
  local first second
  read -r first second rest <<<"$sent"
  { [ -n "$second" ] && [ -z "$rest" ]; } || e2e_fail "not two requests for the setup: $sent"
  ((second < size - 1048576)) || e2e_fail "the setup was fetched again whole: $sent"
  ((first + second >= size)) || e2e_fail "the setup's bytes did not all go out: $sent"
  cmp -s "$client/vexlin" "$new_client" || e2e_fail "the client installed is not the new one"
}

if [ "$mode" = random ]; then
  for ((run = 1; run <= runs; run++)); do
    kind=copy
    ((run % 2)) || kind=restore
    new_run "$kind"
    e2e_start_player_client "$launcher"
    moment=$((RANDOM % 60))
    sleep "$((moment / 10)).$((moment % 10))"
    e2e_kill_player_programs
    expect_recovered "random run $run ($kind setup, cut after $((moment / 10)).$((moment % 10)) s)"
  done
  e2e_log "update-cut random: $runs runs passed in ${SECONDS}s"
  exit 0
fi

# The steps: the setup of each kind, and what must be there when the cut comes.
steps=(
  "copy    downloading     during-the-download"
  "copy    backup_recorded after-the-backup-is-recorded"
  "copy    moved_aside     after-the-rename"
  "copy    setup_started   after-the-setup-started"
  "copy    copy_halfway    halfway-through-the-copy"
  "restore restore_waiting before-the-executable-is-back"
)
for step in "${steps[@]}"; do
  read -r kind condition name <<<"$step"
  new_run "$kind"
  e2e_start_player_client "$launcher"
  e2e_wait 30 "$condition" || e2e_fail "$name: the update never got there"
  e2e_kill_player_programs
  expect_recovered "$name"
  e2e_screenshot "recovered-$name"
  [ "$name" != during-the-download ] || expect_resumed
done
e2e_log "update-cut: passed in ${SECONDS}s"
