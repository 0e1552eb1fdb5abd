#!/usr/bin/env bash
# The release as a deployment serves it: Debian's nginx, from the
# repository's own configuration (deploy/nginx/vexlin-resources.conf, its
# placeholders filled in with sed), is the client's resource host over HTTPS
# with the build's test authority, and serves the folder `vexlin-sign release`
# publishes, following its links; the setup's one-time name goes through it
# to the operator (proxy_pass), which keeps the other hosts. nginx runs as an
# ordinary process on a free port, its prefix, logs and pid in the run's
# folder. The client runs as a player. Cases: the update installs; a download
# cut halfway is finished with Range at the next start; a release published
# while nginx sends the manifest, or the setup, is never half taken: the
# client installs the new release whole, or the old one.
set -euo pipefail
BUILD_DIR=$(cd "$1" && pwd) SHOTS="$2" E2E_CASE=nginx
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"
trap e2e_cleanup EXIT

site="$(dirname "$0")/../../deploy/nginx/vexlin-resources.conf"
sign="$BUILD_DIR/tools/signing/vexlin-sign"
keys="$BUILD_DIR/update-signing"
tls="$BUILD_DIR/tls"
release="$E2E_DIR/web/tavro"
nginx_dir="$E2E_DIR/nginx"
expires=$(date -u -d '+7 days' +%Y-%m-%dT%H:%M:%SZ)

e2e_new_player
player_trust "$tls/ca.pem" || e2e_fail "the player's NSS database cannot be made"
e2e_start_desktop
install -d -m 0755 "$E2E_DIR/web" "$release"

# The operator of a case: the version check, the setup's names, the login
# and the game, over HTTPS, its request log afresh. nginx serves the setup
# out of its sight: the first name handed out takes the offer.
start_operator() {
  if [ -n "${OPERATOR_PID:-}" ]; then
    kill "$OPERATOR_PID"
    wait "$OPERATOR_PID" 2>/dev/null || true
    rm -f "$E2E_REQUESTS"
  fi
  e2e_operator_by operator_start --tls-cert "$tls/server.pem" --tls-key "$tls/server-key.pem" \
    --update-to 1.0.0.7 --offer-until-named
}

# The main configuration of the test's nginx around the repository's server
# block: the prefix's own pid, logs and temporary folders, workers as
# nobody, an access log of a JSON line per request with its Range, and the
# requests whose path matches the regex $1 sent at $2 bytes a second.
write_main_config() {
  local slow=$1 rate=$2
  cat >"$nginx_dir/nginx.conf" <<CONFIG
user nobody nogroup;
worker_processes 1;
pid nginx.pid;
error_log error.log notice;
events {
    worker_connections 64;
}
http {
    client_body_temp_path body-temp;
    proxy_temp_path proxy-temp;
    fastcgi_temp_path fastcgi-temp;
    uwsgi_temp_path uwsgi-temp;
    scgi_temp_path scgi-temp;
    log_format vexlin_test escape=json
        '{"target":"\$request_uri","status":\$status,"range":"\$http_range","sent":\$body_bytes_sent}';
    access_log access.jsonl vexlin_test;
    map \$uri \$vexlin_test_rate {
        default 0;
        "~^${slow}\$" $rate;
    }
    limit_rate \$vexlin_test_rate;
    include vexlin-resources.conf;
}
CONFIG
}

# The repository's server block, its placeholders filled in for port $1.
render_site() {
  sed -e "s|@LISTEN@|127.0.0.1:$1|" -e 's|@SERVER_NAME@|127.0.0.1|' \
    -e "s|@CERTIFICATE@|$tls/server.pem|" -e "s|@CERTIFICATE_KEY@|$tls/server-key.pem|" \
    -e "s|@RELEASE_FOLDER@|$release|" -e "s|@SERVICE@|$E2E_OPERATOR|" \
    -e 's|@SERVICE_NAME@|localhost|' -e "s|@SERVICE_AUTHORITY@|$tls/ca.pem|" \
    "$site" >"$nginx_dir/vexlin-resources.conf"
  ! grep -v '^ *#' "$nginx_dir/vexlin-resources.conf" | grep '@[A-Z_]*@' || e2e_fail "a placeholder left in the site"
}

nginx_answers() {
  [ "$(curl -s --cacert "$tls/ca.pem" -o /dev/null -w '%{http_code}' "https://127.0.0.1:$1/")" = 404 ]
}

# nginx for a case (write_main_config's $1 and $2) on a free port of
# 127.0.0.1, run as the tests run it: no daemon, its own prefix. The port is
# one nothing listens on; another program may take it first, and then the
# next is tried. Sets NGINX_PID, and the client's resource host is nginx.
start_nginx() {
  local port try end
  stop_nginx
  rm -rf "$nginx_dir"
  mkdir -p "$nginx_dir"
  write_main_config "$1" "$2"
  for try in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    [ -z "$(ss -ltnH "sport = :$port")" ] || continue
    render_site "$port"
    nginx -p "$nginx_dir" -c nginx.conf -e stderr -g 'daemon off;' >"$nginx_dir/nginx.out" 2>&1 &
    NGINX_PID=$!
    E2E_PIDS+=("$NGINX_PID")
    end=$((SECONDS + 10))
    while kill -0 "$NGINX_PID" 2>/dev/null && ((SECONDS < end)); do
      if nginx_answers "$port"; then
        export VEXLIN_RESOURCE_HOST="https://127.0.0.1:$port"
        e2e_log "nginx: $VEXLIN_RESOURCE_HOST on the try $try, $1 at $2 bytes a second"
        return 0
      fi
      sleep 0.1
    done
    stop_nginx
    grep -q 'Address already in use' "$nginx_dir/nginx.out" ||
      e2e_fail "nginx did not start: $(cat "$nginx_dir/nginx.out" "$nginx_dir/error.log" 2>/dev/null)"
  done
  e2e_fail "nginx found no free port"
}

# Stops nginx as its service would (SIGQUIT: the requests under way end first).
stop_nginx() {
  [ -n "${NGINX_PID:-}" ] || return 0
  kill -QUIT "$NGINX_PID" 2>/dev/null || true
  wait "$NGINX_PID" 2>/dev/null || true
  NGINX_PID=
}

# The requests nginx answered whose target starts with $1, and the field $2
# of each (status, range, sent), one a line.
nginx_requests() { e2e_requests_in "$nginx_dir/access.jsonl" "$1"; }
nginx_field_of() {
  grep "\"target\":\"$1" "$nginx_dir/access.jsonl" | sed -n "s/.*\"$2\":\"\\{0,1\\}\\([^\",}]*\\).*/\\1/p"
}

# Publishes the setup program $1 as an operator does: put beside the release
# in one rename, then its release signed and published by vexlin-sign with
# the build's update key and statement.
publish() {
  install -m 0644 "$1" "$release/.KobSetup.exe.new"
  mv -f "$release/.KobSetup.exe.new" "$release/KobSetup.exe"
  "$sign" release "$keys/update.pem" "$1" 1.0.0.7 "$expires" "$keys/KobSetup.keys" "$release" \
    --old-key "$keys/private.pem" || e2e_fail "vexlin-sign did not publish $1"
}

# Two setups: the operator's own script, padded past the client's download
# buffer (1 MiB) so that a slow download takes seconds; each another size,
# so that each is its own release. The shell never reads past the script's
# exit.
start_operator
curl -fsS --cacert "$tls/ca.pem" "$E2E_OPERATOR/tavro/KobSetup.exe" -o "$E2E_DIR/script.sh" ||
  e2e_fail "no setup script from the operator"
for setup in 1 2; do
  { cat "$E2E_DIR/script.sh" && head -c $((2500000 + setup * 1000)) /dev/zero | tr '\0' '#' && echo; } \
    >"$E2E_DIR/setup-$setup.exe"
done
setup_size=$(stat -c %s "$E2E_DIR/setup-1.exe")

# A fresh folder of the player's for the case $1, with a copy of the client;
# the client's output goes beside the run's other files.
new_client() {
  client="$E2E_PLAYER_HOME/games/$1"
  install -d -o "$E2E_PLAYER_ID" -g "$E2E_PLAYER_ID" -m 0755 "$E2E_PLAYER_HOME/games" "$client"
  install -o "$E2E_PLAYER_ID" -g "$E2E_PLAYER_ID" -m 0755 "$BUILD_DIR/src/app/vexlin" "$client/vexlin"
  E2E_FOLDER="$E2E_DIR/output-$1"
}
start_client() { e2e_start_player_client ./vexlin "$client"; }

# The setup in the player's folder is the one of setup-$1.exe, whole, and the
# client's log names no refusal.
expect_setup() {
  cmp -s "$client/KobSetup.exe" "$E2E_DIR/setup-$1.exe" || e2e_fail "the setup installed is not setup-$1"
  ! e2e_client_log "$client" | grep -E '校验失败|不可用' || e2e_fail "the client refused a piece of the release"
}

# Ends the case: the game's exit button, nothing of the client left.
end_case() {
  e2e_exit_by_button
  e2e_expect_nothing_left
  e2e_log "$1: passed at ${SECONDS}s"
}

# The update installs: nginx served every piece of the release (the setup
# in one reply, 200), the name came from the operator through it, and the
# operator served nothing of the release itself.
publish "$E2E_DIR/setup-1.exe"
start_operator
start_nginx nothing 0
new_client installs
start_client
e2e_expect_update_installed "$client" nginx_requests
[ "$(nginx_field_of /tavro/KobSetup.exe status)" = 200 ] || e2e_fail "the setup was not answered 200"
[ "$(e2e_requests /tavro/KobSetup.name)" = 1 ] || e2e_fail "the name did not come from the operator"
for piece in exe keys release; do
  [ "$(e2e_requests "/tavro/KobSetup.$piece")" = 0 ] || e2e_fail "the operator served KobSetup.$piece"
done
expect_setup 1
end_case "the update installs"

# A download cut halfway: the setup goes out slowly, and every program of the
# player is killed once more than the client's buffer of it is on the disk.
# The next start asks for the rest (one range, answered 206) and installs
# the setup whole.
start_operator
start_nginx '/tavro/KobSetup\.exe' 400000
new_client cut
start_client
e2e_wait 30 e2e_downloading "$client" || e2e_fail "the download never got past 1 MiB"
e2e_kill_player_programs
start_client
e2e_expect_exit_0 60 "the client that finished the download"
statuses=$(nginx_field_of /tavro/KobSetup.exe status | paste -sd ' ')
range=$(nginx_field_of /tavro/KobSetup.exe range | paste -sd ' ')
sent=$(nginx_field_of /tavro/KobSetup.exe sent | paste -sd ' ')
e2e_log "cut: the setup's $setup_size bytes went out as $sent, answered $statuses, asked with '$range'"
[ "$statuses" = "200 206" ] || e2e_fail "not a whole reply then a ranged one: $statuses"
[[ $range =~ ^\ bytes=([0-9]+)-$ ]] || e2e_fail "not the second request alone asked for a range: '$range'"
kept=${BASH_REMATCH[1]}
((kept >= 1048576)) || e2e_fail "the next start kept $kept bytes"
[ "${sent#* }" = $((setup_size - kept)) ] || e2e_fail "the ranged reply did not send the rest of the setup"
[ "$(e2e_requests /tavro/KobSetup.name)" = 1 ] || e2e_fail "not one name"
e2e_expect_setup_ran "$client"
expect_setup 1
end_case "the cut download is finished"

# Whether nginx's worker holds the file $1 open: a published name's target
# as it stood before the switch.
sending() {
  local worker fd
  for worker in $(pgrep -P "$NGINX_PID"); do
    for fd in /proc/"$worker"/fd/*; do
      [ "$(readlink "$fd")" = "$1" ] && return 0
    done
  done 2>/dev/null
  return 1
}

# A release published while nginx sends a piece of the one before: setup 1
# and its release are current, the piece goes out slowly, and once nginx is
# sending it setup 2 and its release are published. nginx sends the piece it
# opened whole; the client installs one setup or the other, whole, and asks
# for the manifest once, or again when the pair it read does not match.
races=(
  # case                          piece            bytes/s setup manifests
  # The manifest read before the switch, its signature after: the pair is
  # fetched again, and the new release is taken whole.
  "published-during-the-manifest  KobSetup.release 100     2     2"
  # The release read whole before the switch: the setup nginx opened then
  # goes out whole, and the old release is installed.
  "published-during-the-setup     KobSetup.exe     400000  1     1"
)
race_case() {
  local name file rate installed manifests piece size sent
  read -r name file rate installed manifests <<<"$1"
  publish "$E2E_DIR/setup-1.exe"
  piece=$(readlink -f "$release/$file")
  size=$(stat -c %s "$piece")
  start_operator
  start_nginx "/tavro/${file//./\\.}" "$rate"
  new_client "$name"
  start_client
  e2e_wait 30 sending "$piece" || e2e_fail "$name: nginx never sent $piece"
  publish "$E2E_DIR/setup-2.exe"
  e2e_log "$name: published setup 2 while nginx sent $piece"
  e2e_expect_exit_0 60 "the client that read across the publishing"
  [ "$(nginx_requests /tavro/KobSetup.release?)" = "$manifests" ] ||
    e2e_fail "$name: the manifest was asked for $(nginx_requests /tavro/KobSetup.release?) times"
  [ "$(nginx_requests /tavro/KobSetup.exe)" = 1 ] || e2e_fail "$name: not one setup download"
  for sent in $(nginx_field_of "/tavro/$file?" sent); do
    [ "$sent" = "$size" ] || e2e_fail "$name: nginx sent $sent bytes of $file, not its $size"
  done
  e2e_expect_setup_ran "$client"
  expect_setup "$installed"
  end_case "$name"
}
for race in "${races[@]}"; do race_case "$race"; done
e2e_log "nginx: passed in ${SECONDS}s"
