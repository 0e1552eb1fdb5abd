# shellcheck shell=bash
# Starts vexlin-operator for a script that sources this file: on an ephemeral
# port of 127.0.0.1, with its request log, and points the client's hosts at it.
# Usage: operator_start BUILD_DIR FOLDER [operator option...]
# Sets OPERATOR_PID, OPERATOR_URL (http://127.0.0.1:PORT, or https://... with
# --tls-cert and --tls-key) and OPERATOR_REQUESTS (FOLDER/requests.jsonl);
# its output goes to FOLDER/operator.out. False when it ended, or did not
# start in 30 s.
operator_start() {
  local build=$1 folder=$2
  shift 2
  OPERATOR_REQUESTS="$folder/requests.jsonl"
  # Emptied here, not by the background's redirection alone: the wait below
  # would read an earlier operator's line before that redirection ran.
  : >"$folder/operator.out"
  "$build/tools/operator/vexlin-operator" --port 0 --request-log "$OPERATOR_REQUESTS" "$@" \
    >"$folder/operator.out" 2>&1 &
  # shellcheck disable=SC2034  # for the script that sources this file
  OPERATOR_PID=$!
  # A loaded machine can take seconds to start it; one that ended will not.
  for _ in $(seq 600); do
    grep -q 'listening on' "$folder/operator.out" 2>/dev/null && break
    operator_running || break
    sleep 0.05
  done
  OPERATOR_URL=$(sed -n 's/.*listening on //p' "$folder/operator.out")
  [ -n "$OPERATOR_URL" ] || return 1
  export VEXLIN_ADMIN_HOST="$OPERATOR_URL" VEXLIN_RESOURCE_HOST="$OPERATOR_URL"
  export VEXLIN_PORTAL_HOST="$OPERATOR_URL" VEXLIN_API_HOST="$OPERATOR_URL"
}

# Whether the operator operator_start started still runs (an operator that
# ended stays a zombie until this shell waits for it).
operator_running() {
  local state
  state=$(ps -o stat= -p "$OPERATOR_PID" 2>/dev/null) && [[ $state != Z* ]]
}

# operator_start over HTTPS, with the certificate the build made for
# 127.0.0.1 (BUILD_DIR/tls, see make-test-authority.sh), and the client this
# shell starts trusts the build's authority (operator_trust). Same usage.
operator_start_https() {
  local build=$1 folder=$2
  shift 2
  operator_start "$build" "$folder" \
    --tls-cert "$build/tls/server.pem" --tls-key "$build/tls/server-key.pem" "$@" &&
    operator_trust "$build/tls/ca.pem" "$folder/home"
}

# Makes the client this shell starts trust the authority CA_FILE, and only
# it: VEXLIN_CA_FILE for the client's own requests, and a HOME of its own,
# HOME_DIR (made afresh), whose NSS database (.pki/nssdb, which the web engine
# reads) trusts it for the pages. The user's own home and the system's store
# are left alone; the XDG folders, the X authority and the like stay where
# the old HOME put them. False when the database cannot be made.
# Usage: operator_trust CA_FILE HOME_DIR
operator_trust() {
  local ca=$1 home=$2
  export XDG_DATA_HOME="${XDG_DATA_HOME:-$HOME/.local/share}"
  export XDG_CONFIG_HOME="${XDG_CONFIG_HOME:-$HOME/.config}"
  export XDG_STATE_HOME="${XDG_STATE_HOME:-$HOME/.local/state}"
  export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$HOME/.cache}"
  if [ -z "${XAUTHORITY:-}" ] && [ -e "$HOME/.Xauthority" ]; then
    export XAUTHORITY="$HOME/.Xauthority"
  fi
  rm -rf "$home"
  mkdir -p "$home/.pki/nssdb"
  chmod 700 "$home" "$home/.pki" "$home/.pki/nssdb"
  certutil -N --empty-password -d "sql:$home/.pki/nssdb" &&
    certutil -A -n vexlin-test-ca -t C,, -i "$ca" -d "sql:$home/.pki/nssdb" || return 1
  export HOME="$home" VEXLIN_CA_FILE="$ca"
}
