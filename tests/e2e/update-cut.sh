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

# The two setups, padded so that their download takes a moment at the rate
# the operator sends them. Each says where it is in a file beside the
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
sleep 1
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
sleep 1
mv -f "$VEXLIN_BACKUP" "$VEXLIN_EXECUTABLE"
SETUP
    fi
    cat <<'SETUP'
rm -f "$folder/update.backup"
eval "exec ${VEXLIN_INSTALL_LOCK_FD:-3}>&-"
cd "$folder" && exec setsid "$VEXLIN_EXECUTABLE" </dev/null >/dev/null 2>&1
SETUP
    # Padding, so that the download takes a moment at the operator's rate.
    head -c 200000 /dev/zero | tr '\0' '\n' | sed 's/^$/#/'
  } >"$file"
}
write_setup copy
write_setup restore

# A fresh player's folder with settings of its own, and an operator that
# offers 1.0.0.7 with the setup of kind $1.
new_run() {
  pkill -KILL -U "$E2E_PLAYER_ID" 2>/dev/null || true
  e2e_wait 10 no_player_program || e2e_fail "the player's programs did not end"
  [ -z "${run_operator:-}" ] || { kill "$run_operator" 2>/dev/null || true; }
  rm -rf "$client"
  e2e_as_player mkdir -p "$client"
  e2e_as_player sh -c "printf '[Config]\\r\\nHotKey=196674\\r\\n' >'$client/QZConfig.ini'"
  e2e_as_player sh -c "printf '[Other]\\r\\nKept=yes\\r\\n' >'$client/setup.ini'"
  e2e_start_operator --update-to 1.0.0.7 --setup-file "$E2E_DIR/setup-$1.sh" --setup-rate 200000
  run_operator=$OPERATOR_PID
}

no_player_program() { ! pgrep -U "$E2E_PLAYER_ID" >/dev/null; }
# Whether the file named $1 beside the player's executable is there.
beside() { [ -e "$client/$1" ]; }
downloading() { [ -s "$client/KobSetup.exe.part" ]; }
moved_aside() { [ ! -e "$client/vexlin" ] && [ -e "$client/update.backup" ]; }

# Every program of the player goes at once.
cut() {
  pkill -KILL -U "$E2E_PLAYER_ID" 2>/dev/null || true
  e2e_wait 10 no_player_program || e2e_fail "the player's programs did not end"
}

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
    grep -q '启动器修复了程序目录' <(iconv -f CP936 -t UTF-8 "$client/Vexlin.log") ||
      e2e_fail "$1: the client's log does not say what was repaired"
  fi
}

if [ "$mode" = random ]; then
  for ((run = 1; run <= runs; run++)); do
    kind=copy
    ((run % 2)) || kind=restore
    new_run "$kind"
    e2e_start_player_client "$launcher"
    moment=$((RANDOM % 80))
    sleep "$((moment / 10)).$((moment % 10))"
    cut
    expect_recovered "random run $run ($kind setup, cut after $((moment / 10)).$((moment % 10)) s)"
  done
  e2e_log "update-cut random: $runs runs passed in ${SECONDS}s"
  exit 0
fi

# The steps: the setup of each kind, and what must be there when the cut comes.
steps=(
  "copy    downloading          during-the-download"
  "copy    beside update.backup after-the-backup-is-recorded"
  "copy    moved_aside          after-the-rename"
  "copy    beside setup.started after-the-setup-started"
  "copy    beside setup.half    halfway-through-the-copy"
  "restore beside setup.waiting before-the-executable-is-back"
)
for step in "${steps[@]}"; do
  read -r kind condition name <<<"$step"
  new_run "$kind"
  e2e_start_player_client "$launcher"
  # shellcheck disable=SC2086  # the condition is a command and its argument
  e2e_wait 30 $condition || e2e_fail "$name: the update never got there"
  cut
  expect_recovered "$name"
  e2e_screenshot "recovered-$name"
done
e2e_log "update-cut: passed in ${SECONDS}s"
