#!/usr/bin/env bash
# The manual page against the program: the options that the usage lists are those that the page
# describes, and man reads the page without a warning (where man is installed) in a UTF-8 locale,
# the C locale and none, and for a plain ASCII terminal. Given the program's name, `man NAME` must
# find the page (an installed one).
# Usage: manpage_test.sh PROGRAM PAGE [NAME]
set -euo pipefail
program=$1
page=$2
name=${3:-}
fail() { echo "manual page test: $page: $*" >&2; exit 1; }

usage=$("$program" -h 2>&1 >/dev/null)
listed=$(sed -n 's/^  -\([a-z-]*\) string$/\1/p' <<<"$usage")
described=$(sed -n 's/^\.BI \\-\([a-z\\-]*\) .*/\1/p' <(zcat -f "$page") | sed 's/\\-/-/g')
[ -n "$listed" ] || fail "no option read from the usage: $usage"
[ "$listed" = "$described" ] ||
  fail "the options differ: the usage lists $(echo $listed), the page describes $(echo $described)"

if command -v man >/dev/null; then
  for reader in "LC_ALL=C.UTF-8" "LC_ALL=C" "" "LC_ALL=C.UTF-8 -Tascii"; do
    read -r locale device <<<"$reader"
    # shellcheck disable=SC2086  # no device is no argument
    warnings=$(env -u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_MESSAGES $locale MANROFFSEQ='' \
      MANWIDTH=80 man --warnings $device -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns (${reader:-no locale}): $warnings"
  done
  checked="; man reads it without a warning"
  if [ -n "$name" ]; then
    found=$(man -w "$name") || fail "man -w $name finds nothing"
    [ "$found" = "$page" ] || fail "man -w $name finds $found"
    checked+=", and finds it as $name"
  fi
elif [ -n "$name" ]; then
  fail "man is not installed, to look $name up"
else
  checked=" (man is not installed: the page was not formatted)"
fi
echo "manual page test: the page describes the options that the usage lists$checked"
