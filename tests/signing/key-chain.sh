#!/usr/bin/env bash
# The update keys of a deployment, as docs/operators.md "Update keys" shows them, one
# step at a time: the roots and the first statement, a release, a rotation and
# a revocation. Run in the operator's folder, with vexlin-sign on the PATH, the
# setup program KobSetup.exe and today.pem (the key clients built before the
# key statements carry) there; the web server serves web/tavro/ as /tavro/.
# Usage: key-chain.sh start|release|rotate|revoke
set -euo pipefail

# A week from now, as a manifest's expiry is written.
in_a_week() { date -u -d '+7 days' +%Y-%m-%dT%H:%M:%SZ; }

# Once, on a machine that hands out no updates: the three roots (each private
# half then kept apart, offline), the first update key and the first statement.
start() {
  vexlin-sign roots roots
  vexlin-sign keygen update-1.pem update-1.pub
  vexlin-sign keys --serial 1 --months 6 --root roots/root-1.pem --root roots/root-2.pem \
    --key update-1.pub KobSetup.keys
}

# Each release, and daily for a later expiry, where releases are signed: the
# manifest, the statement and the old pair, published together.
release() {
  mkdir -p web/tavro
  vexlin-sign release update-1.pem KobSetup.exe 1.0.0.7 "$(in_a_week)" KobSetup.keys web/tavro \
    --old-key today.pem
}

# A new update key: two roots name it instead of the old one, and the next
# release is signed with it.
rotate() {
  vexlin-sign keygen update-2.pem update-2.pub
  vexlin-sign keys --serial 2 --months 6 --root roots/root-1.pem --root roots/root-3.pem \
    --key update-2.pub KobSetup.keys
  vexlin-sign release update-2.pem KobSetup.exe 1.0.0.7 "$(in_a_week)" KobSetup.keys web/tavro \
    --old-key today.pem
}

# update-2.pem leaked: the same at once, and the current release signed anew.
revoke() {
  vexlin-sign keygen update-3.pem update-3.pub
  vexlin-sign keys --serial 3 --months 6 --root roots/root-2.pem --root roots/root-3.pem \
    --key update-3.pub KobSetup.keys
  vexlin-sign release update-3.pem KobSetup.exe 1.0.0.7 "$(in_a_week)" KobSetup.keys web/tavro \
    --old-key today.pem
}

case "${1:-}" in
  start | release | rotate | revoke) "$1" ;;
  *)
    echo "usage: key-chain.sh start|release|rotate|revoke" >&2
    exit 2
    ;;
esac
