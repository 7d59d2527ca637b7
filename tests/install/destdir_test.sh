#!/usr/bin/env bash
# make install, as a packager or a user would run it: the build's install
# rules into a scratch DESTDIR (stripped, as make install strips), then every
# file where it belongs and nothing else, the installed programs run from
# there (the demo's perfect game to its end, --help), the desktop entry, the
# metadata and the manual pages past the distributions' validators, and
# make uninstall's removal of it all.
#
#   tests/install/destdir_test.sh BUILD_DIR
set -euo pipefail
test_name=destdir_test
# shellcheck source=tests/install/common.sh
. "$(dirname "$0")/common.sh" "$@"

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip > "$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"
installed=$(cd "$root/usr" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
if [ "$installed" != "$(expected_files bin)" ]; then
  fail "the install holds other files than it should:
$(diff <(expected_files bin) <(echo "$installed") || true)"
fi
# Programs 0755, data 0644, folders 0755, whatever the umask.
odd=$(find "$root/usr" \( -type d -o -path '*/bin/*' \) ! -perm 0755 -o -type f ! -path '*/bin/*' ! -perm 0644)
[ -z "$odd" ] || fail "files with other permissions than 0755 (programs, folders) and 0644: $odd"

check_data_files "$root"
check_programs "$root/usr/bin/flipbook" "$root/usr/bin/flipbook-tool" "$root"

# make uninstall removes it all, from the list make install keeps (the
# manifest, with DESTDIR in front of each file).
sed "s|^|$root|" "$build/install_manifest.txt" > "$work/installed-files.txt"
cmake -DMANIFEST="$work/installed-files.txt" -P "$source_dir/cmake/uninstall.cmake" > "$work/uninstall.log" 2>&1 ||
  fail "uninstall failed: $(cat "$work/uninstall.log")"
left=$(find "$root" -type f -o -path "$root/usr/share/doc/flipbook")
[ -z "$left" ] || fail "uninstall left: $left"
echo "$test_name: $(echo "$installed" | wc -l) files installed, valid, the installed flipbook plays the perfect game," \
  "and uninstall removes them"
