#!/usr/bin/env bash
# runtime_packages.sh BUILD_DIR SOURCE_DIR TRACE_DIR CLIENT SCREEN_TESTS
# Every Qt plugin and QML module library that the screen tests loaded (module_trace.cpp wrote them to
# TRACE_DIR; a module's qmldir is read from disk only beside a plugin it loads, or comes from the resources
# of a linked library) comes from a Debian package that scripts/setup installs and that the client package depends on.
# A package of a library the client links is both (the build needs it, dpkg-shlibdeps adds it); any other,
# such as the QML modules, which are never linked, must be named in scripts/setup's list and in the
# client's Depends (cmake/Packaging.cmake). The test harness's own module (QtTest) needs only setup.
set -euo pipefail
build="$1"; source="$2"; trace="$3"; client="$4"; expected="$5"
fail() { echo "FAIL: $*" >&2; exit 1; }
harness_only="qml6-module-qttest"

shopt -s nullglob
traces=("$trace"/*.txt)
programs="$(for f in "${traces[@]}"; do basename "$f" | sed 's/\.[0-9]*\.txt$//'; done | sort -u | wc -l)"
[ "$programs" -ge "$expected" ] || fail "loaded modules of $programs of the $expected screen tests in $trace"
loaded="$(cat "${traces[@]}" | sort -u | grep . || true)"
# Qt Quick's own file dialog (the editor's image picker) imports its folder model only when it opens.
grep -q "/qt6/qml/Qt/labs/folderlistmodel/" <<<"$loaded" || fail "no test opened a file dialog"

# "package path" for each path on stdin that a package holds (dpkg fails for the others)
owners() { { xargs -r dpkg -S 2>/dev/null || true; } | sed 's/:[a-z0-9]*: / /; s/: / /' | awk '{print $1, $2}'; }
owned="$(readlink -f $loaded | owners | sort -u)"
for f in $loaded; do
  awk -v p="$(readlink -f "$f")" '$2 == p {found = 1} END {exit !found}' <<<"$owned" \
    || fail "not from a Debian package: $f"
done

setup_list="$("$source/scripts/setup" --list-packages)"
depends="$(sed -n 's/^set(CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS "\(.*\)")$/\1/p' "$build/CPackConfig.cmake" \
           | tr ',' '\n' | sed 's/(.*//; s/|.*//; s/^ *//; s/ *$//' | grep .)"
[ -n "$depends" ] || fail "no CPACK_DEBIAN_CLIENT_PACKAGE_DEPENDS in $build/CPackConfig.cmake"
linked="$(ldd "$client" | awk '/=> \//{print $3}' | xargs readlink -f | owners | awk '{print $1}' | sort -u)"
[ -n "$linked" ] || fail "no linked libraries found for $client"

problems=()
while read -r pkg path; do
  if grep -qx "$pkg" <<<"$linked"; then continue; fi
  grep -qx "$pkg" <<<"$setup_list" || problems+=("$pkg ($path): not installed by scripts/setup")
  if ! grep -qx "$pkg" <<<"$harness_only"; then
    grep -qx "$pkg" <<<"$depends" || problems+=("$pkg ($path): not in the client package's Depends")
  fi
done <<<"$owned"

if [ ${#problems[@]} -gt 0 ]; then
  printf '%s\n' "${problems[@]}" | sort -u >&2
  fail "loaded libraries of packages missing from the lists (above)"
fi
echo "$(wc -l <<<"$owned") loaded libraries from $(awk '{print $1}' <<<"$owned" | sort -u | wc -l) packages, all installed and depended on"
