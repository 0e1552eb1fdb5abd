#!/usr/bin/env bash
# The pictures the generator draws are the ones committed, byte for byte,
# and every one committed is drawn. The generator runs by its command as the
# README gives it, from the root of a copy of the tree that holds the
# generator alone: it writes into the tree it runs in, and a test leaves the
# source tree as it is.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
copy=$(mktemp -d "${TMPDIR:-/tmp}/vexlin-pictures.XXXXXX")
trap 'rm -rf "$copy"' EXIT
mkdir "$copy/tools"
cp -r "$source_dir/tools/pictures" "$copy/tools/"

cd "$copy"
/usr/bin/python3 tools/pictures/draw.py
status=0
for folder in src/res/png src/res/icon; do
  diff -r "$folder" "$source_dir/$folder" || status=1
done
[ "$status" = 0 ] || { echo "FAIL: the pictures drawn are not the ones committed" >&2; exit 1; }
echo "pictures: $(find src/res -type f | wc -l) drawn, each the committed one"
