# shellcheck shell=bash
# Runs programs as an ordinary player does, for a script running as root
# (CI does): a spare user id without an account (the client and its
# sandboxed web engine need none), a home and a runtime folder of its own,
# and a desktop session's environment and no other. Sourced by the
# end-to-end runs and the benchmarks.

# Takes a user id and group id that no account, group or process has, nor
# another run on this machine, from $1 (61000 by default) on: the run holds a
# lock on /run/lock/vexlin-player-ID for as long as it lasts, as an id whose
# programs have all ended (or have not started yet) has no process either. The
# lock's descriptor, PLAYER_LOCK, is the calling shell's; player_run does not
# pass it on. Sets PLAYER_ID; false without a spare id.
# shellcheck disable=SC2120 # the scripts that source this file pass $1
player_take_spare_id() {
  local id
  for ((id = ${1:-61000}; id < 62000; id++)); do
    getent passwd "$id" >/dev/null && continue
    getent group "$id" >/dev/null && continue
    exec {PLAYER_LOCK}>>"/run/lock/vexlin-player-$id"
    if flock -n "$PLAYER_LOCK" &&
      [ -z "$(find /proc -mindepth 1 -maxdepth 1 -user "$id" -print -quit 2>/dev/null)" ]; then
      PLAYER_ID=$id
      return 0
    fi
    exec {PLAYER_LOCK}>&-
  done
  return 1
}

# A player under FOLDER: sets PLAYER_ID, PLAYER_DIR (FOLDER/player) and
# PLAYER_HOME. The player passes through FOLDER to its own folder. False
# without a spare id.
player_new() {
  player_take_spare_id || return 1
  PLAYER_DIR="$1/player"
  PLAYER_HOME="$PLAYER_DIR/home"
  chmod 0711 "$1"
  install -d -o "$PLAYER_ID" -g "$PLAYER_ID" -m 0700 "$PLAYER_DIR" "$PLAYER_HOME" "$PLAYER_DIR/runtime"
}

# Makes the player's programs trust the authority $1 for the operator's
# HTTPS, and only it, as operator_trust (tools/operator/start.sh) makes a
# shell's: VEXLIN_CA_FILE, passed on, names a copy the player reads, and the
# player's home is made afresh with an NSS database that trusts it; this
# shell keeps its own HOME. False when the database cannot be made.
player_trust() {
  local ca="$PLAYER_DIR/ca.pem"
  install -m 0644 "$1" "$ca"
  (operator_trust "$ca" "$PLAYER_HOME") || return 1
  chown -R "$PLAYER_ID:$PLAYER_ID" "$PLAYER_HOME"
  export VEXLIN_CA_FILE="$ca"
  PLAYER_PASS="${PLAYER_PASS:-} VEXLIN_CA_FILE"
}

# The player's environment: the home, the XDG folders, the display and the
# platform, the operator's hosts, the language, the sanitizers' settings and
# the engine's flags when this shell has them, and the variables named in
# PLAYER_PASS. Sets PLAYER_ENV, for `env -i`.
player_environment() {
  PLAYER_ENV=(
    PATH=/usr/local/bin:/usr/bin:/bin
    HOME="$PLAYER_HOME"
    XDG_DATA_HOME="$PLAYER_HOME/.local/share"
    XDG_CONFIG_HOME="$PLAYER_HOME/.config"
    XDG_CACHE_HOME="$PLAYER_HOME/.cache"
    XDG_STATE_HOME="$PLAYER_HOME/.local/state"
    XDG_RUNTIME_DIR="$PLAYER_DIR/runtime"
  )
  local name
  for name in DISPLAY QT_QPA_PLATFORM VEXLIN_ADMIN_HOST VEXLIN_RESOURCE_HOST VEXLIN_PORTAL_HOST \
    VEXLIN_API_HOST LANG ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS QTWEBENGINE_CHROMIUM_FLAGS \
    ${PLAYER_PASS:-}; do  # word splitting wanted: a list of names
    [ -z "${!name:-}" ] || PLAYER_ENV+=("$name=${!name}")
  done
}

# The command that runs the command following it as the player, in the
# player's environment (extra VAR=value words may come first); sets
# PLAYER_COMMAND. Every step execs the next.
player_command() {
  player_environment
  [ -z "${PLAYER_LOCK:-}" ] || exec {PLAYER_LOCK}>&-
  PLAYER_COMMAND=(env -i "${PLAYER_ENV[@]}"
    setpriv --reuid="$PLAYER_ID" --regid="$PLAYER_ID" --clear-groups env)
}

# Runs the command that follows as the player (player_command): a caller that
# starts it in the background holds the command's own process.
player_run() {
  player_command
  exec "${PLAYER_COMMAND[@]}" "$@"
}
