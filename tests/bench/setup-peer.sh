#!/usr/bin/env bash
# The peer's set-up command as the README gives it, from the project root,
# with apt-get and sudo standing in: a test never installs packages on the
# machine it runs on. The stand-ins record their calls and apt-get does
# nothing. Where the peer's packages are installed the command asks apt for
# nothing; where some are missing it updates apt's lists and installs those
# alone. Either way it ends with 0.
set -euo pipefail
cd "$(dirname "$0")/../.."
stand_ins=$(mktemp -d "${TMPDIR:-/tmp}/vexlin-setup-peer.XXXXXX")
trap 'rm -rf "$stand_ins"' EXIT
export CALLS="$stand_ins/calls"
: >"$CALLS"
# shellcheck disable=SC2016  # the stand-in expands it
printf '#!/bin/sh\necho "apt-get $*" >>"$CALLS"\n' >"$stand_ins/apt-get"
printf '#!/bin/sh\nexec "$@"\n' >"$stand_ins/sudo"
chmod +x "$stand_ins/apt-get" "$stand_ins/sudo"

missing=()
for package in libwebkit2gtk-4.1-dev glib-networking; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qx 'install ok installed' ||
    missing+=("$package")
done
expected=()
[ ${#missing[@]} -eq 0 ] ||
  expected=("apt-get update" "apt-get install -y --no-install-recommends ${missing[*]}")

PATH="$stand_ins:$PATH" bench/setup-peer.sh
{ [ ${#expected[@]} -eq 0 ] || printf '%s\n' "${expected[@]}"; } | diff - "$CALLS" ||
  { echo "FAIL: not the calls of apt expected with ${missing[*]:-nothing} missing" >&2; exit 1; }
echo "setup-peer: ${missing[*]:-nothing} missing, apt asked for ${missing[*]:-nothing}"
