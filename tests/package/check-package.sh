#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks what it holds: the
# executable, the desktop entry (valid) and the icons, and the dependencies
# the executable needs.
# Usage: check-package.sh BUILD_DIR
set -euo pipefail

build="$1"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
deb=$(ls "$out"/vexlin_*.deb)

fail() { echo "package: $*" >&2; exit 1; }

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/vexlin ./usr/share/applications/vexlin.desktop \
            ./usr/share/icons/hicolor/{16x16,32x32,48x48,128x128}/apps/vexlin.png; do
  grep -q " $path\$" <<<"$contents" || fail "no $path in the package"
done

[ "$(dpkg-deb -f "$deb" Package)" = vexlin ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.0.6 ] || fail "wrong version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6webenginecore6 libqt6widgets6 libcurl4 libjsoncpp fonts-wqy-microhei; do
  grep -q "$needed" <<<"$depends" || fail "$needed missing from Depends: $depends"
done

dpkg-deb -x "$deb" "$out/root"
desktop-file-validate "$out/root/usr/share/applications/vexlin.desktop" || fail "invalid desktop entry"
[ -x "$out/root/usr/bin/vexlin" ] || fail "the executable is not executable"
echo "package: $(basename "$deb") checked"
