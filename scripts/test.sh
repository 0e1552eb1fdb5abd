#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors and runs the whole test suite;
# with the default preset, then a short run of each fuzz target over its seed corpus.
# Usage: scripts/test.sh [preset]   (default: the "default" preset; also "asan", "tsan")
set -euo pipefail
cd "$(dirname "$0")/.."

preset="${1:-default}"
scripts/setup.sh
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"

if [ "$preset" = default ]; then
  cmake --preset fuzz
  cmake --build --preset fuzz
  ctest --preset fuzz
fi
