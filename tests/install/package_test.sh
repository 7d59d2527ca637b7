#!/usr/bin/env bash
# make package: the Debian package CPack makes from this build, checked the
# way Debian checks packages and then used as on a machine that has never
# seen the source: its control fields (section games, the SDL2 and libpng
# packages among the dependencies dpkg-shlibdeps found), its files, lintian
# with no error, and the programs unpacked into a scratch folder, which must
# name nothing of the build tree (strings), load only the system's libraries
# (ldd) and play the demo's perfect game from there.
#
#   tests/install/package_test.sh BUILD_DIR
set -euo pipefail
test_name=package_test
# shellcheck source=tests/install/common.sh
. "$(dirname "$0")/common.sh" "$@"

cpack --config "$build/CPackConfig.cmake" -B "$work/package" > "$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
version=$(project_version)
deb="$work/package/flipbook_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "cpack made no $deb: $(ls "$work/package")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = flipbook ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = games ] || fail "Section: $(field Section), not games"
depends=$(field Depends)
depended=$(tr ',|' '\n' <<< "$depends" | awk '{ print $1 }')
for library in libsdl2-2.0-0 libpng16-16 libc6 libstdc++6; do
  grep -qxF "$library" <<< "$depended" || fail "Depends lacks $library: $depends"
done
[ "$(field Description | wc -l)" -gt 3 ] || fail "the description has no long part: $(field Description)"

# The files: the programs in /usr/games, owned by root, with Debian's modes.
listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' <<< "$listing" | LC_ALL=C sort)
if [ "$files" != "$(expected_files games)" ]; then
  fail "the package holds other files than it should:
$(diff <(expected_files games) <(echo "$files") || true)"
fi
odd=$(awk '$2 != "root/root" || ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
           ($1 ~ /^-/ && $6 ~ /\/games\// && $1 != "-rwxr-xr-x") || ($1 ~ /^-/ && $6 !~ /\/games\// && $1 != "-rw-r--r--")' \
  <<< "$listing")
[ -z "$odd" ] || fail "files with another owner or mode than Debian's: $odd"

# lintian: no error (warnings and notes are printed for a look).
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || fail "lintian finds errors: $(cat "$work/lintian.log")"
grep -E '^[WI]: ' "$work/lintian.log" || true

# Unpacked where nothing of the build is near.
root="$work/root"
dpkg-deb -x "$deb" "$root"
for program in "$root/usr/games/flipbook" "$root/usr/games/flipbook-tool"; do
  if strings "$program" | grep -F -e "$source_dir" -e "$build"; then
    fail "$program names the source or build tree (above)"
  fi
  libraries=$(ldd "$program")
  if grep -e 'not found' -e "$source_dir" -e "$build" -e "$root" <<< "$libraries"; then
    fail "$program loads a library that is missing or not the system's (above)"
  fi
done
check_data_files "$root"
check_programs "$root/usr/games/flipbook" "$root/usr/games/flipbook-tool" "$root"
echo "$test_name: $(basename "$deb"): $(echo "$files" | wc -l) files, lintian without error, Depends: $depends;" \
  "unpacked, it plays the perfect game"
