#!/usr/bin/env bash
# Checks that every file under src/ includes only headers of its own folder or
# of folders below it:
#   util/ < framework/, notify/, download/, service/ < skin/, browser/, res/ < ui/ < app/
# (folders on one step do not include each other, except that download/ and
# service/ may use notify/), and that inside framework/ each room includes
# only its own headers and those of the rooms below it:
#   base/ < toolkit/ < drawing/ < windows/ < platform/
# What a room keeps in detail/ is the framework's own: nothing outside
# framework/ includes it, but tests/support/FrameworkInternals.h, the tests'
# and benchmarks' one door to it. The control host's header (windows/host/)
# is for framework/ and browser/ alone. What the browser host keeps in
# browser/detail/ is its own likewise: nothing outside browser/ includes it,
# but tests/support/BrowserInternals.h, the tests' and benchmarks' door to
# it, and the fuzz target of the requests it decodes. The toolkit's headers
# (Qt, xcb, X11) stay in framework/ and browser/, and no public header of the
# framework reaches one, directly or through another header.
# The build refuses most of these too; this names each fault in one line.
# Prints one line per fault and exits 1 when there is any.
# Usage: scripts/check-layers.sh [PROJECT_DIR]   (default: the folder above this script)
set -euo pipefail

project="${1:-$(dirname "$0")/..}"
src="$project/src"

declare -A step=(
  [util]=0
  [framework]=1 [notify]=1 [download]=1 [service]=1
  [skin]=2 [browser]=2 [res]=2
  [ui]=3
  [app]=4
)
declare -A room=([base]=0 [toolkit]=1 [drawing]=2 [windows]=3 [platform]=4)

faults=0
fault() {
  echo "$1"
  faults=$((faults + 1))
}

# Each file's includes, one per line: "quoted:path" or "angled:path".
declare -A includes
while IFS= read -r file; do
  relative=${file#"$src"/}
  includes[$relative]=$(sed -n -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/quoted:\1/p;
                                     s/^[[:space:]]*#[[:space:]]*include[[:space:]]*<([^>]+)>.*/angled:\1/p' "$file")
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

is_toolkit_header() { [[ $1 =~ ^(Q[A-Za-z]*|qt[a-z]*)(/|$) || $1 =~ ^(xcb|X11)/ ]]; }

# The toolkit header a header of src/ includes, directly or through the
# headers it includes, in `reached`; empty when none.
declare -A reach
reaches_toolkit() {
  local header=$1 entry kind path found=""
  if [ -n "${reach[$header]+set}" ]; then
    reached=${reach[$header]}
    return
  fi
  reach[$header]=""  # an include cycle reaches nothing more
  while IFS= read -r entry; do
    [ -z "$entry" ] && continue
    kind=${entry%%:*}
    path=${entry#*:}
    if [ "$kind" = angled ]; then
      is_toolkit_header "$path" && found="<$path>" && break
    elif [ -n "${includes[$path]+set}" ]; then
      reaches_toolkit "$path"
      [ -n "$reached" ] && found="$reached through $path" && break
    fi
  done <<< "${includes[$header]}"
  reach[$header]=$found
  reached=$found
}

speaks_toolkit() { [ "$1" = framework ] || [ "$1" = browser ]; }

# The fault of FILE (in FOLDER, framework room ROOM) including HEADER, if any.
check_include() {
  local file=$1 folder=$2 from_room=$3 header=$4
  local target=${header%%/*}
  if [[ $header == *..* ]]; then
    fault "src/$file: includes $header (a path out of its folder)"
    return
  fi
  [ -z "${step[$target]+set}" ] && return
  if [[ $header == browser/detail/* && $folder != browser ]]; then
    fault "src/$file: includes $header, private to the browser host"
    return
  fi
  if [ "$target" = framework ]; then
    local target_room=${header#framework/}
    target_room=${target_room%%/*}
    if [ "$folder" = framework ]; then
      [ "${room[$target_room]}" -le "${room[$from_room]}" ] ||
        fault "src/$file: includes $header (framework/$target_room/ does not sit below framework/$from_room/)"
      return
    fi
    if [[ $header == */detail/* ]]; then
      fault "src/$file: includes $header, private to the framework"
      return
    fi
    if [[ $header == */host/* && $folder != browser ]]; then
      fault "src/$file: includes $header, the browser host's alone"
      return
    fi
  fi
  if [ "$folder" != "$target" ]; then
    if ! { [ "$target" = notify ] && { [ "$folder" = download ] || [ "$folder" = service ]; }; } &&
      [ "${step[$target]}" -ge "${step[$folder]}" ]; then
      fault "src/$file: includes $header ($target/ does not sit below $folder/)"
      return
    fi
  fi
  if ! speaks_toolkit "$folder"; then
    reaches_toolkit "$header"
    [ -n "$reached" ] && fault "src/$file: includes $header, which reaches the toolkit's $reached"
  fi
  return 0
}

for file in $(printf '%s\n' "${!includes[@]}" | sort); do
  folder=${file%%/*}
  if [ -z "${step[$folder]+set}" ]; then
    fault "src/$file: folder $folder/ has no place in the layers"
    continue
  fi
  from_room=""
  if [ "$folder" = framework ]; then
    from_room=${file#framework/}
    from_room=${from_room%%/*}
    if [ -z "${room[$from_room]+set}" ]; then
      fault "src/$file: framework/$from_room has no place among the framework's rooms"
      continue
    fi
  fi
  while IFS= read -r entry; do
    [ -z "$entry" ] && continue
    path=${entry#*:}
    if [ "${entry%%:*}" = quoted ]; then
      check_include "$file" "$folder" "$from_room" "$path"
    elif is_toolkit_header "$path" && ! speaks_toolkit "$folder"; then
      fault "src/$file: includes the toolkit's <$path> (only framework/ and browser/ may)"
    fi
  done <<< "${includes[$file]}"
  # A public header of the framework is the client's: no toolkit type in it.
  if [[ $folder == framework && $file == *.h && $file != */detail/* && $file != */host/* ]]; then
    reaches_toolkit "$file"
    [ -n "$reached" ] && fault "src/$file: a public header of the framework reaches the toolkit's $reached"
  fi
done

# The tests and benchmarks reach the framework's insides, and the browser
# host's, through one door each.
check_door() {
  local door=$1 owner=$2 pattern=$3 file line text relative header
  while IFS=: read -r file line text; do
    relative=${file#"$project"/}
    [ "$relative" = "$door" ] && continue
    header=${text#*\"}
    header=${header%%\"*}
    fault "$relative:$line: includes $header, private to the $owner (through $door only)"
  done < <(grep -rn -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$pattern" \
    "$project/tests" "$project/bench" || true)
}
check_door tests/support/FrameworkInternals.h framework 'framework/[a-z]+/(detail|host)/'
check_door tests/support/BrowserInternals.h "browser host" 'browser/detail/'

if [ "$faults" -ne 0 ]; then
  echo "check-layers: $faults include(s) against the layers" >&2
  exit 1
fi
echo "check-layers: every include of src/ keeps to the layers"
