# shellcheck shell=bash disable=SC2154 # test_name comes from the test that sources this
# What the install tests share: sourced by tests/install/*_test.sh with the
# test's arguments (BUILD_DIR) and test_name set, it sets build, source_dir
# and work (a scratch folder, removed at exit).
if [ "$#" -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$test_name: $*" >&2
  exit 1
}

# The application id the desktop entry, the icon and the metadata are named by.
APP_ID=io.github.flipbook.Flipbook
ICON_SIZES="16 32 48 64 128 256"

project_version() { sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt"; }

# The files an install puts under PREFIX (the programs in BINDIR), one a line, sorted.
expected_files() {
  local bindir=$1 size
  {
    echo "$bindir/flipbook"
    echo "$bindir/flipbook-tool"
    echo "share/applications/$APP_ID.desktop"
    echo "share/doc/flipbook/README.md"
    echo "share/doc/flipbook/changelog.gz"
    echo "share/doc/flipbook/copyright"
    for size in $ICON_SIZES; do echo "share/icons/hicolor/${size}x$size/apps/$APP_ID.png"; done
    echo "share/icons/hicolor/scalable/apps/$APP_ID.svg"
    echo "share/man/man1/flipbook-tool.1.gz"
    echo "share/man/man6/flipbook.6.gz"
    echo "share/metainfo/$APP_ID.metainfo.xml"
  } | LC_ALL=C sort
}

# The width and height of a PNG, from its IHDR chunk.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }

# Checks the data files installed under ROOT/usr: the icons' sizes, and the
# desktop entry, the metadata and the manual pages with the distributions'
# own validators.
check_data_files() {
  local root=$1 prefix=$1/usr size page
  for size in $ICON_SIZES; do
    local icon="$prefix/share/icons/hicolor/${size}x$size/apps/$APP_ID.png"
    [ "$(png_size "$icon")" = "${size}x$size" ] || fail "$icon is $(png_size "$icon"), not ${size}x$size"
  done
  desktop-file-validate "$prefix/share/applications/$APP_ID.desktop" || fail "desktop-file-validate refuses the entry"
  appstreamcli validate --no-net "$prefix/share/metainfo/$APP_ID.metainfo.xml" > "$work/appstream.log" 2>&1 ||
    fail "appstreamcli refuses the metadata: $(cat "$work/appstream.log")"
  # The tree as a software centre reads it: the entry, the metadata and the icon together.
  appstreamcli validate-tree --no-net "$root" > "$work/appstream.log" 2>&1 ||
    fail "appstreamcli validate-tree refuses the installed tree: $(cat "$work/appstream.log")"
  for page in "$prefix/share/man/man6/flipbook.6.gz" "$prefix/share/man/man1/flipbook-tool.1.gz"; do
    local warnings
    warnings=$(zcat "$page" | groff -ww -man -z 2>&1)
    [ -z "$warnings" ] || fail "groff -ww warns about $page: $warnings"
    [ "$(MANWIDTH=80 man -l "$page" 2> "$work/man.log" | wc -l)" -gt 50 ] || fail "man -l $page: $(cat "$work/man.log")"
    lexgrog "$page" > /dev/null || fail "$page has no NAME section that whatis can read"
  done
}

# Runs the installed programs: flipbook plays the demo's perfect game headless
# to its end, under strace, from an empty current directory, with HOME and
# the XDG folders in the scratch folder. Its trace and screen log must be the
# golden ones, it must open no file in the source or build tree, in its own
# installation or in the current directory, and write nothing but the files
# named on its command line. Then --help of both programs, and --version
# when --help lists it.
check_programs() {
  local flipbook=$1 tool=$2 install_root=$3
  local run="$work/run"
  mkdir -p "$run/cwd" "$run/home" "$run/out"
  cp "$source_dir/demo/perfect_game.log" "$run/perfect_game.log"
  (
    cd "$run/cwd"
    HOME="$run/home" XDG_CONFIG_HOME="$run/home/.config" XDG_DATA_HOME="$run/home/.local/share" \
      XDG_STATE_HOME="$run/home/.local/state" XDG_CACHE_HOME="$run/home/.cache" \
      strace -f -qq -e trace=%file -o "$run/strace.log" "$flipbook" --headless --demo \
      --input "$run/perfect_game.log" --seconds 1000 --trace "$run/out/perfect.trace" \
      --screen-log "$run/out/perfect.screen" > "$run/flipbook.log" 2>&1
  ) || fail "the installed flipbook failed: $(cat "$run/flipbook.log")"
  tail -1 "$run/out/perfect.trace" | grep -q ' exit code=0$' || fail "the perfect game did not return to DOS"
  local output
  for output in trace screen; do
    local golden actual
    golden=$(sed -n "s/^perfect-game\.$output sha256 \([0-9a-f]*\) .*/\1/p" "$source_dir/tests/golden/digests")
    actual=$(sha256sum < "$run/out/perfect.$output" | cut -d' ' -f1)
    [ "$actual" = "$golden" ] || fail "the installed flipbook's perfect-game $output is $actual, not the golden $golden"
  done
  [ -z "$(ls -A "$run/cwd")" ] || fail "flipbook wrote into the current directory: $(ls -A "$run/cwd")"

  # Every file name it used, but for its own execve: none relative (the
  # current directory), none in the trees it must not know.
  local names
  names=$(grep -v ' execve(' "$run/strace.log" | grep -o '"[^"]*"' | tr -d '"' | sort -u)
  local name
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    case "$name" in
      /*) ;;
      *) fail "flipbook used the relative path '$name' (the current directory)" ;;
    esac
    for tree in "$source_dir" "$build" "$install_root"; do
      case "$name" in "$tree" | "$tree"/*) fail "flipbook used $name, inside $tree" ;; esac
    done
  done <<< "$names"
  # What it opened for writing: the two outputs named on its command line.
  local written
  written=$({ grep -E 'O_WRONLY|O_RDWR|O_CREAT' "$run/strace.log" || true; } | grep -o '"[^"]*"' | tr -d '"' | sort -u)
  [ "$written" = "$(printf '%s\n' "$run/out/perfect.screen" "$run/out/perfect.trace")" ] ||
    fail "flipbook opened for writing: $written"
  if grep -E ' (mkdir|mkdirat|rename|renameat2?|unlink|unlinkat|rmdir|link|symlink)\(' "$run/strace.log"; then
    fail "flipbook changed the file system beyond its outputs"
  fi

  "$flipbook" --help > "$work/help.txt" || fail "flipbook --help failed"
  "$tool" --help > /dev/null || fail "flipbook-tool --help failed"
  if grep -q -- '--version' "$work/help.txt"; then
    "$flipbook" --version | grep -qF "$(project_version)" || fail "flipbook --version does not say $(project_version)"
  fi
}
