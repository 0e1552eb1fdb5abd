#!/usr/bin/env bash
# Checks that every file under src/ includes only headers of its own folder or
# of folders below it:
#   util/ < framework/, notify/, download/, service/ < skin/, browser/, res/ < ui/ < app/
# Folders on one step do not include each other, except that download/ and
# service/ may use notify/. Qt headers stay in framework/ and browser/.
# Prints one line per wrong include and exits 1 when there is any.
# Usage: scripts/check-layers.sh [SOURCE_DIR]   (default: src/ beside this script)
set -euo pipefail

src="${1:-$(dirname "$0")/../src}"

declare -A step=(
  [util]=0
  [framework]=1 [notify]=1 [download]=1 [service]=1
  [skin]=2 [browser]=2 [res]=2
  [ui]=3
  [app]=4
)

# may_include FROM TO: whether a file of folder FROM may include a header of TO.
may_include() {
  local from=$1 to=$2
  [ "$from" = "$to" ] && return 0
  [ "$to" = notify ] && { [ "$from" = download ] || [ "$from" = service ]; } && return 0
  [ "${step[$to]}" -lt "${step[$from]}" ]
}

# speaks_qt FOLDER: whether the folder may include the toolkit's headers.
speaks_qt() { [ "$1" = framework ] || [ "$1" = browser ]; }

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

while IFS= read -r file; do
  relative=${file#"$src"/}
  folder=${relative%%/*}
  if [ -z "${step[$folder]+set}" ]; then
    fault "src/$relative: folder $folder/ has no place in the layers"
    continue
  fi
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z]+)/[^\"]+\" ]]; then
      target=${BASH_REMATCH[1]}
      header=${text#*\"}
      header=${header%%\"*}
      [ -z "${step[$target]+set}" ] && continue
      may_include "$folder" "$target" ||
        fault "src/$relative:$line: includes $header ($target/ does not sit below $folder/)"
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(Q[A-Za-z]*|qt[a-z]*)[/\>] ]]; then
      header=${text#*<}
      header=${header%%>*}
      speaks_qt "$folder" ||
        fault "src/$relative:$line: includes the toolkit's $header (only framework/ and browser/ may)"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ "$faults" -ne 0 ]; then
  echo "check-layers: $faults include(s) against the layers" >&2
  exit 1
fi
echo "check-layers: every include of src/ keeps to the layers"
