#!/bin/sh
# Runs a fuzz target for 3 s from its seed corpus. New inputs go to a scratch
# folder, so the corpus in the tree stays as it is; a crash file stays in the
# current folder.
# Usage: smoke.sh FUZZER CORPUS
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$1" -max_total_time=3 "$scratch" "$2"
