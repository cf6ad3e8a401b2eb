#!/bin/sh
# The manual page renders without a single warning from man and groff, names exactly the options
# that --help names, and never shows the built-in password.
# Usage: man_page_test.sh BINARY PAGE DEFAULT_PASSWORD
set -eu
binary=$1 page=$2 password=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/qv-man-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -E UTF-8 -l "$page" >"$work/page.txt" 2>"$work/warnings" ||
  fail "man -l exited with $?: $(cat "$work/warnings")"
[ -s "$work/warnings" ] && fail "man -l warned: $(cat "$work/warnings")"
grep -q 'quenvora-installer' "$work/page.txt" || fail "nothing rendered"

# Every option word, from help and from the page rendered without line breaks.
options() { grep -oE -- '(^|[^A-Za-z0-9-])(-h|--[a-z][a-z-]*)' | sed 's/^[^-]*//' | sort -u; }
"$binary" --help | options >"$work/help.options"
LC_ALL=C.UTF-8 MANWIDTH=2000 man -E UTF-8 -l "$page" 2>/dev/null | col -bx | options >"$work/man.options"
[ "$(wc -l <"$work/help.options")" -ge 13 ] || fail "too few options in --help"
diff -u "$work/help.options" "$work/man.options" || fail "the page's options differ from --help's"

grep -q -- "$password" "$page" "$work/page.txt" && fail "the built-in password is shown"
echo "manual page: $(wc -l <"$work/page.txt") lines, $(wc -l <"$work/man.options") options"
