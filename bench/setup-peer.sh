#!/usr/bin/env bash
# Installs the Debian packages of the WebKitGTK peer (bench_webkit_view),
# which the start and memory benchmarks measure beside the bare Qt view: the
# engine's development files, and the TLS backend its network process needs
# for HTTPS. The client never needs them, so the project's own setup leaves
# them out; this asks it for them alone. As root, or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."
exec scripts/setup.sh libwebkit2gtk-4.1-dev glib-networking
