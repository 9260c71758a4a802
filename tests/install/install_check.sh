#!/usr/bin/env bash
# install_check.sh BUILD_DIR VERSION
set -euo pipefail
build="$1"; version="$2"
tmp="$(mktemp -d /tmp/tavrix-install.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# 1. cmake --install into a DESTDIR
DESTDIR="$tmp/dest" cmake --install "$build" --prefix /usr >"$tmp/install.log"
root="$tmp/dest/usr"
for f in bin/tavrix-notes bin/tavrix-devserver \
         share/applications/app.tavrix_notes.TavrixNotes.desktop \
         share/metainfo/app.tavrix_notes.TavrixNotes.metainfo.xml \
         share/icons/hicolor/scalable/apps/tavrix-notes.svg; do
  [ -e "$root/$f" ] || fail "not installed: $f"
done
for size in 16 24 32 48 64 128 256 512; do
  png="$root/share/icons/hicolor/${size}x${size}/apps/tavrix-notes.png"
  [ -e "$png" ] || fail "icon missing: ${size}x${size}"
  file "$png" | grep -q "${size} x ${size}" || fail "icon ${size}x${size} has another size: $(file -b "$png")"
done
desktop-file-validate "$root/share/applications/app.tavrix_notes.TavrixNotes.desktop" || fail "desktop entry"
appstreamcli validate --no-net --explain "$root/share/metainfo/app.tavrix_notes.TavrixNotes.metainfo.xml" \
  || fail "AppStream metadata"
grep -q "version=\"$version\"" "$root/share/metainfo/app.tavrix_notes.TavrixNotes.metainfo.xml" \
  || fail "the metadata's release is not $version"
out="$("$root/bin/tavrix-notes" --version)"
[ "$out" = "tavrix-notes $version" ] || fail "installed --version printed: $out"
"$root/bin/tavrix-notes" --help | grep -q -- "--open-note" || fail "--help lacks --open-note"

# 2. cpack -G DEB, unpacked with dpkg -x into a throw-away root
(cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/pack" >"$tmp/cpack.log" 2>&1) \
  || { cat "$tmp/cpack.log" >&2; fail "cpack"; }
deb="$(ls "$tmp"/pack/tavrix-notes_*.deb)"
server_deb="$(ls "$tmp"/pack/tavrix-notes-devserver_*.deb)"
# lintian, as a distribution checks a package: no errors (warnings are printed).
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error --tag-display-limit 0 "$deb" "$server_deb" >"$tmp/lintian.log" 2>&1 \
    || { cat "$tmp/lintian.log" >&2; fail "lintian found errors"; }
  grep -E '^[EW]: ' "$tmp/lintian.log" >&2 || true
  for p in "$deb" "$server_deb"; do
    listing="$(dpkg-deb -c "$p")"
    grep -q "usr/share/doc/.*/copyright" <<<"$listing" || fail "$(basename "$p") has no copyright file"
    grep -q "usr/share/man/man1/.*\.1\.gz" <<<"$listing" || fail "$(basename "$p") has no manual page"
  done
else
  fail "lintian is missing (scripts/setup installs it)"
fi
depends="$(dpkg-deb -f "$deb" Depends)"
grep -q "libqt6core6" <<<"$depends" || fail "no shared-library dependencies computed: $depends"
grep -q "qml6-module-qtquick-controls" <<<"$depends" || fail "QML modules missing from Depends: $depends"
# (Listings read whole first: grep -q ending early would break dpkg-deb's pipe.)
server_listing="$(dpkg-deb -c "$server_deb")"
client_listing="$(dpkg-deb -c "$deb")"
grep -q "usr/bin/tavrix-devserver" <<<"$server_listing" || fail "server package lacks its program"
grep -q "usr/bin/tavrix-devserver" <<<"$client_listing" && fail "the client package holds the server"
dpkg -x "$deb" "$tmp/root"
out="$("$tmp/root/usr/bin/tavrix-notes" --version)"
[ "$out" = "tavrix-notes $version" ] || fail "packaged --version printed: $out"
echo "installed, validated and packaged: $(basename "$deb") $(basename "$server_deb")"
