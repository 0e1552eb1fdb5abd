#!/usr/bin/env bash
# The sites a build lists beside the operator's hosts: a list the client
# could not read stops the configuration, naming the entry; a good one
# configures, beside a deployment's hosts.
# Usage: operator-sites.sh SOURCE_DIR GENERATOR
set -euo pipefail

source_dir="$1"
generator="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "operator-sites: $*" >&2; exit 1; }

# list | what the configuration says ("" when it goes through)
cases="
https://game.example.com;https://*.cdn.example.com:8443;http://[::1]:8080|
https://game.example.com;ftp://files.example.com|\"ftp://files.example.com\" is not a site
https://game.example.com/path|\"https://game.example.com/path\" is not a site
https://player@game.example.com|\"https://player@game.example.com\" is not a site
https://game.example.com:70000|\"https://game.example.com:70000\" names no port from 1 to 65535
"

while IFS='|' read -r list said; do
  [ -n "$list" ] || continue
  build="$work/build"
  rm -rf "$build"
  if cmake -S "$source_dir" -B "$build" -G "$generator" -DBUILD_TESTING=OFF \
    "-DVEXLIN_OPERATOR_SITES=$list" >"$work/out.txt" 2>&1; then
    [ -z "$said" ] || fail "${list}: configured, but should say \"$said\""
    echo "operator-sites: $list configures"
  else
    [ -n "$said" ] || fail "${list}: refused: $(cat "$work/out.txt")"
    tr -s ' \n' ' ' <"$work/out.txt" | grep -qF "$said" ||
      fail "${list}: refused without \"$said\": $(cat "$work/out.txt")"
    echo "operator-sites: $list refused: $said"
  fi
done <<<"$cases"

# A deployment's hosts, each with its scheme, beside its list, as
# docs/operators.md gives them: the configuration keeps each as given.
build="$work/build"
rm -rf "$build"
hosts=(
  VEXLIN_ADMIN_HOST=https://updates.example.com
  VEXLIN_RESOURCE_HOST=https://res.example.com
  VEXLIN_PORTAL_HOST=https://www.example.com
  VEXLIN_API_HOST=https://api.example.com
  "VEXLIN_OPERATOR_SITES=https://game.example.com;https://*.cdn.example.com"
)
cmake -S "$source_dir" -B "$build" -G "$generator" -DBUILD_TESTING=OFF "${hosts[@]/#/-D}" \
  >"$work/out.txt" 2>&1 || fail "a deployment's hosts refused: $(cat "$work/out.txt")"
for host in "${hosts[@]}"; do
  grep -qxF "${host%%=*}:STRING=${host#*=}" "$build/CMakeCache.txt" ||
    fail "the configuration did not keep $host: $(grep "^${host%%=*}" "$build/CMakeCache.txt")"
done
echo "operator-sites: a deployment's hosts and sites configure"
