#!/usr/bin/env bash
# The checks of three test scripts that nothing else can make fail, made to fail on fixtures: the
# i3blocks test, where i3blocks writes to its standard error for a good block; the test of the
# model of 1.4 (where i3blocks is 1.4), with a model that says what 1.4 does not; the manual-page
# test, where SEE ALSO names a page in a section that has none of that name (sway-bar(1); sway's
# page is in section 5). Each must fail, with its message.
# Usage: checks_test.sh PROGRAM PAGE EXAMPLES
set -euo pipefail
program=$1
page=$2
examples=$3
tests=$(dirname "$0")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# mustFail MESSAGE COMMAND...: the command fails, and its standard error holds MESSAGE.
mustFail() {
  local message=$1
  shift
  if "$@" >"$scratch/out" 2>"$scratch/err"; then
    echo "checks test: passed, where it must fail with '$message': $*" >&2
    failed=1
  elif ! grep -q -F -- "$message" "$scratch/err"; then
    echo "checks test: failed without '$message': $*: $(cat "$scratch/err")" >&2
    failed=1
  fi
}

if [ -x /usr/bin/i3blocks ]; then
  printf '#!/bin/sh\necho "i3blocks: a complaint" >&2\nexec /usr/bin/i3blocks "$@"\n' >"$scratch/i3blocks"
  chmod +x "$scratch/i3blocks"
  mustFail "as it stands: i3blocks wrote: i3blocks: a complaint" \
    env APP_I3BLOCKS="$scratch/i3blocks" "$tests/i3blocks_test.sh" "$program" "$examples"
  # The test of the model of 1.4, with a model that says what 1.4 does not.
  if dpkg --compare-versions "$(/usr/bin/i3blocks -V | awk '{ print $2 }')" lt 1.5; then
    printf '#!/bin/sh\ncat >/dev/null\necho %s\n' "'{\"\":\"\",\"full_text\":\"not 1.4\"}'" >"$scratch/model"
    chmod +x "$scratch/model"
    mustFail "the real 1.4 hands the bar" "$tests/i3blocks14_test.sh" "$scratch/model" "$program"
  fi
else
  [ -z "${CI:-}${APP_REQUIRE_PEERS:-}" ] || { echo "checks test: missing /usr/bin/i3blocks" >&2; exit 1; }
  echo "checks test: the i3blocks test's fixture skipped: no i3blocks (apt-get install i3blocks)"
fi

zcat -f "$page" >"$scratch/page.1"
grep -q "^\\.BR sway\\\\-bar (5)" "$scratch/page.1" || { echo "checks test: the page names no sway-bar (5)" >&2; exit 1; }
sed -i "s/^\\.BR sway\\\\-bar (5)/.BR sway\\\\-bar (1)/" "$scratch/page.1"
mustFail "SEE ALSO names sway-bar(1)" "$tests/manpage_test.sh" "$program" "$scratch/page.1"

[ "$failed" = 0 ] || exit 1
echo "checks test: the i3blocks, 1.4 model and manual-page tests fail on their fixtures"
