#!/usr/bin/env bash
# Runs shellcheck over every shell script of the project (the files named
# *.sh and those whose first line starts a shell), with the project's
# .shellcheckrc; build folders are left out. Prints what it finds and exits 1
# when it finds anything.
# Usage: scripts/check-scripts.sh [PROJECT_DIR]   (default: the folder above this script)
set -euo pipefail

project="${1:-$(dirname "$0")/..}"
cd "$project"

scripts=()
while IFS= read -r -d '' file; do
  if [[ $file == *.sh ]] || head -n1 "$file" | grep -Eq '^#!.*[/ ](ba)?sh$'; then
    scripts+=("$file")
  fi
done < <(find . \( -name build -o -name .git \) -prune -o -type f ! -name '*.png' -print0 | sort -z)

shellcheck "${scripts[@]}"
echo "check-scripts: ${#scripts[@]} shell scripts, shellcheck finds nothing"
