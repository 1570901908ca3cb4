#!/usr/bin/env bash
# The manual page against the program: the options that the usage lists are those that the page
# describes and those of its synopsis, and man reads the page without a warning (where man is
# installed) in a UTF-8 locale, the C locale and none, and for a plain ASCII terminal. Given the
# program's name, `man NAME` must find the page (an installed one). Each page of SEE ALSO must be
# found where the package that ships it is installed; with CI or APP_REQUIRE_PEERS set, every
# such package must be.
# Usage: manpage_test.sh PROGRAM PAGE [NAME]
set -euo pipefail
program=$1
page=$2
name=${3:-}
fail() { echo "manual page test: $page: $*" >&2; exit 1; }
# man-db runs its helpers in a seccomp sandbox, in which they hang where a library such as
# libfaketime is preloaded (as reproducible-builds' varied builds do); the page is our own.
export MAN_DISABLE_SECCOMP=1

usage=$("$program" -h 2>&1 >/dev/null)
listed=$(sed -n 's/^  -\([a-z-]*\) string$/\1/p' <<<"$usage")
text=$(zcat -f "$page")
described=$(sed -n 's/^\.BI \\-\([a-z\\-]*\) .*/\1/p' <<<"$text" | sed 's/\\-/-/g')
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH/s/^\.RB \[ \\-\([a-z\\-]*\)$/\1/p' <<<"$text" |
  sed 's/\\-/-/g' | sort)
[ -n "$listed" ] || fail "no option read from the usage: $usage"
[ "$listed" = "$described" ] ||
  fail "the options differ: the usage lists $(echo $listed), the page describes $(echo $described)"
[ "$(sort <<<"$listed")" = "$synopsis" ] ||
  fail "the options differ: the usage lists $(echo $listed), the synopsis $(echo $synopsis)"

if command -v man >/dev/null; then
  for reader in "LC_ALL=C.UTF-8" "LC_ALL=C" "" "LC_ALL=C.UTF-8 -Tascii"; do
    read -r locale device <<<"$reader"
    # shellcheck disable=SC2086  # no device is no argument
    warnings=$(env -u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE -u LC_MESSAGES $locale MANROFFSEQ='' \
      MANWIDTH=80 man --warnings $device -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns (${reader:-no locale}): $warnings"
  done
  checked="; man reads it without a warning"
  # The package that ships each page that SEE ALSO may name.
  declare -A shipper=([i3blocks.1]=i3blocks [tmux.1]=tmux [i3bar.1]=i3-wm [sway-bar.5]=sway
                      [swaybar-protocol.7]=sway)
  unchecked=()
  while read -r other section; do
    other=${other//\\-/-}
    section=${section//[()]/}
    man -w "$section" "$other" >/dev/null 2>&1 && continue
    package=${shipper[$other.$section]:-}
    [ -n "$package" ] || fail "SEE ALSO names $other($section), which no package known here ships"
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
      fail "SEE ALSO names $other($section), which $package, installed, does not ship"
    fi
    [ -z "${CI:-}${APP_REQUIRE_PEERS:-}" ] ||
      fail "SEE ALSO names $other($section): missing $package (apt-get install $package)"
    unchecked+=("$other($section)")
  done < <(sed -n '/^\.SH "\{0,1\}SEE ALSO/,/^\.SH/s/^\.BR \([^ ]*\) (\([0-9a-z]*\)).*/\1 \2/p' <<<"$text")
  checked+=", and finds the pages of SEE ALSO${unchecked[*]:+ but ${unchecked[*]}, whose packages are missing}"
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
echo "manual page test: the page describes the options that the usage lists, in its synopsis too$checked"
