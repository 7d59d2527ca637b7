#!/usr/bin/env bash
# Checks that every C++ file the repository tracks is formatted as
# .clang-format says; lists the files that are not. `make format` formats them.
#
#   scripts/format-check.sh          check (exit 1 when a file is not formatted)
#   scripts/format-check.sh --fix    format them in place
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" > /dev/null; then
  echo "format-check: $clang_format is missing: install the Debian package clang-format (or run make bootstrap)" >&2
  exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi

# One clang-format for every file; each file that differs is named in its
# "code should be clang-formatted" lines.
mapfile -t unformatted < <("$clang_format" --dry-run "${files[@]}" 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: .*code should be clang-formatted.*/\1/p' | sort -u)
if [ "${#unformatted[@]}" -ne 0 ]; then
  echo "format-check: ${#unformatted[@]} file(s) are not formatted as .clang-format says:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "format-check: run 'make format' to format them" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files formatted"
