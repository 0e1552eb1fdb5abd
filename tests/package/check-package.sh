#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks what it holds: the
# client under /usr/lib/vexlin, the launcher /usr/bin/vexlin (an executable
# POSIX sh script), the desktop entry (valid) and the icons, the dependencies
# the client needs and the input method it recommends. A build that carries
# its own throwaway update root keys makes a package only when told it is a test
# package.
# Usage: check-package.sh BUILD_DIR
set -euo pipefail

build="$1"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

fail() { echo "package: $*" >&2; exit 1; }

if grep -q "^VEXLIN_UPDATE_ROOT_KEYS:FILEPATH=$build/" "$build/CMakeCache.txt"; then
  if env -u VEXLIN_TEST_PACKAGE cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" \
    >"$out/refused.txt" 2>&1; then
    fail "a package was made with the build folder's own key"
  fi
  grep -q "this build folder's own update root keys" "$out/refused.txt" || fail "the refusal gives no reason"
  [ -z "$(find "$out" -name 'vexlin_*.deb')" ] || fail "the refused package is there"
fi
VEXLIN_TEST_PACKAGE=1 cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null
deb=$(ls "$out"/vexlin_*.deb)

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/vexlin ./usr/lib/vexlin/vexlin ./usr/share/applications/vexlin.desktop \
            ./usr/share/icons/hicolor/{16x16,32x32,48x48,128x128}/apps/vexlin.png; do
  grep -q " $path\$" <<<"$contents" || fail "no $path in the package"
done

[ "$(dpkg-deb -f "$deb" Package)" = vexlin ] || fail "wrong package name"
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.0.6 ] || fail "wrong version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6webenginecore6 libqt6widgets6 libcurl4 libjsoncpp fonts-wqy-microhei; do
  grep -q "$needed" <<<"$depends" || fail "$needed missing from Depends: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -qw fcitx5-frontend-qt6 <<<"$recommends" || fail "fcitx5-frontend-qt6 missing from Recommends: $recommends"

dpkg-deb -x "$deb" "$out/root"
# The build's test authority serves its own runs alone: the package neither
# carries its files nor has its certificate inside another file.
! grep -E '\.(pem|crt|der)$' <<<"$contents" || fail "the package carries a certificate or key"
ca_line=$(sed -n 2p "$build/tls/ca.pem")
[ -n "$ca_line" ] || fail "no test authority in $build/tls"
! grep -rqF "$ca_line" "$out/root" || fail "the package carries the build's test authority"
desktop-file-validate "$out/root/usr/share/applications/vexlin.desktop" || fail "invalid desktop entry"

client="$out/root/usr/lib/vexlin/vexlin"
launcher="$out/root/usr/bin/vexlin"
[ "$(stat -c %a "$client")" = 755 ] || fail "the client has mode $(stat -c %a "$client")"
[ "$("$client" --version)" = 1.0.0.6 ] || fail "the packaged client does not answer its version"
# Crash and hang reports name the client's functions from its symbol table.
grep -q ' CWinApp::Run()$' <(nm -C "$client") || fail "the packaged client has no symbol table to name its functions"
[ "$(stat -c %a "$launcher")" = 755 ] || fail "the launcher has mode $(stat -c %a "$launcher")"
[ "$(head -n1 "$launcher")" = "#!/bin/sh" ] || fail "the launcher is not a sh script"
dash -n "$launcher" || fail "the launcher is not valid sh"
shellcheck --shell=sh "$launcher" || fail "shellcheck finds fault with the launcher"
echo "package: $(basename "$deb") checked"
