#!/usr/bin/env bash
# The game window's full paint at 1920 x 1080 against a plain copy of a
# 1920 x 1080 picture onto a window surface, alternately, PAIRS times
# (default 5) in one process on the offscreen platform. Prints each pair and
# as its last line the median paint and its ratio to the copy's (target:
# 2000 us or less).
# Run from the project root once the default preset is built (BUILD_DIR picks another build).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD_DIR:-build/default}"
cmake --build "$build" --target bench_game_paint >/dev/null

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
export QTWEBENGINE_DISABLE_SANDBOX="${QTWEBENGINE_DISABLE_SANDBOX:-1}"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"

out=$("$build/bench/bench_game_paint" "${PAIRS:-5}" 2>/dev/null)
sed '$d' <<<"$out"
tail -n 1 <<<"$out" | awk '{ printf "game window repaint: %d us (%.2f of a bare copy)\n", $1, $3 }'
