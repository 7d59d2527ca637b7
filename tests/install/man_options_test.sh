#!/usr/bin/env bash
# The manual pages follow the programs: every option that flipbook --help
# lists, and every key the player keeps for itself, is in flipbook.6; every
# command of flipbook-tool --help, and every option of its --help and of each
# command's --help, is in flipbook-tool.1. And the other way round: an option
# a page names must be one the program lists, so that a page cannot keep an
# option that is gone.
#
#   tests/install/man_options_test.sh BUILD_DIR
set -euo pipefail
test_name=man_options_test
# shellcheck source=tests/install/common.sh
. "$(dirname "$0")/common.sh" "$@"

# A page as plain text, on lines long enough that no option is broken.
page_text() { groff -man -Tascii -rLL=1000n -rHY=0 "$1" 2> /dev/null | sed 's/.\x08//g'; }
options() { grep -o -- '--[a-z][a-z0-9-]*' | LC_ALL=C sort -u; }

# Every line of WANTED in the page's text (as words), and every option of
# the page in ALLOWED; the failures name the page and what is missing.
compare() {
  local page=$1 what=$2 wanted=$3 allowed=$4 text item missing="" stale=""
  text=$(page_text "$page")
  while IFS= read -r item; do
    [ -z "$item" ] || grep -qwF -- "$item" <<< "$text" || missing+=" '$item'"
  done <<< "$wanted"
  while IFS= read -r item; do
    [ -z "$item" ] || grep -qxF -- "$item" <<< "$allowed" || stale+=" $item"
  done <<< "$(options <<< "$text")"
  [ -z "$missing" ] || fail "$(basename "$page") lacks $what:$missing"
  [ -z "$stale" ] || fail "$(basename "$page") names options the program does not list:$stale"
}

"$build/flipbook" --help > "$work/flipbook.help"
flipbook_options=$(options < "$work/flipbook.help")
# The player's own keys: "    Alt+Enter, F11   ..." under "Keys the player
# keeps", each key of the list on its own.
flipbook_keys=$(sed -n '/Keys the player keeps/,/^  [A-Z][a-z]/p' "$work/flipbook.help" |
  sed -nE 's/^    ([^ ]+(, [^ ]+)*)( {2,}.*)?$/\1/p' | sed 's/, /\n/g')
[ -n "$flipbook_options" ] || fail "no options in flipbook --help"
if [ -z "$flipbook_keys" ]; then
  fail "no keys in flipbook --help: this test reads them from the lines '    KEY  ...' after 'Keys the player keeps';" \
    "if --help lists them another way now, read them from there"
fi
compare "$build/dist/flipbook.6" "options or keys of flipbook --help" \
  "$(printf '%s\n' "$flipbook_options" "$flipbook_keys")" "$flipbook_options"

"$build/flipbook-tool" --help > "$work/tool.help"
# The commands: the lower-case words that start the usage in each line of
# the list (the usage ends where two spaces start its description).
commands=$(sed -n '/^commands:/,/^$/s/^  \([a-z]\)/\1/p' "$work/tool.help" | sed 's/  .*//' |
  awk '{ name = $1; for (i = 2; i <= NF && $i ~ /^[a-z][a-z-]*$/; i++) name = name " " $i; print name }')
[ -n "$commands" ] || fail "no commands in flipbook-tool --help"
cp "$work/tool.help" "$work/all.help"
while IFS= read -r command; do
  # shellcheck disable=SC2086 # a command is one or two words
  "$build/flipbook-tool" $command --help >> "$work/all.help" || fail "flipbook-tool $command --help failed"
done <<< "$commands"
tool_options=$(options < "$work/all.help")
compare "$build/dist/flipbook-tool.1" "commands or options of flipbook-tool" \
  "$(printf '%s\n' "$commands" "$tool_options")" "$tool_options"
echo "$test_name: flipbook.6 has the $(wc -w <<< "$flipbook_options") options and $(wc -w <<< "$flipbook_keys")" \
  "keys of flipbook --help; flipbook-tool.1 the $(wc -l <<< "$commands") commands and" \
  "$(wc -w <<< "$tool_options") options of flipbook-tool"
