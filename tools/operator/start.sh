# shellcheck shell=bash
# Starts vexlin-operator for a script that sources this file: on an ephemeral
# port of 127.0.0.1, with its request log, and points the client's hosts at it.
# Usage: operator_start BUILD_DIR FOLDER [operator option...]
# Sets OPERATOR_PID, OPERATOR_URL and OPERATOR_REQUESTS (FOLDER/requests.jsonl);
# its output goes to FOLDER/operator.out. False when it did not start in 10 s.
operator_start() {
  local build=$1 folder=$2
  shift 2
  OPERATOR_REQUESTS="$folder/requests.jsonl"
  "$build/tools/operator/vexlin-operator" --port 0 --request-log "$OPERATOR_REQUESTS" "$@" \
    >"$folder/operator.out" 2>&1 &
  # shellcheck disable=SC2034  # for the script that sources this file
  OPERATOR_PID=$!
  for _ in $(seq 200); do
    grep -q 'listening on' "$folder/operator.out" 2>/dev/null && break
    sleep 0.05
  done
  OPERATOR_URL=$(sed -n 's/.*listening on //p' "$folder/operator.out")
  [ -n "$OPERATOR_URL" ] || return 1
  export VEXLIN_ADMIN_HOST="$OPERATOR_URL" VEXLIN_RESOURCE_HOST="$OPERATOR_URL"
  export VEXLIN_PORTAL_HOST="$OPERATOR_URL" VEXLIN_API_HOST="$OPERATOR_URL"
}
