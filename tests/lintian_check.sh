#!/usr/bin/env bash
# Runs lintian --pedantic on an upload and fails on any error or warning but two that are known:
# initial-upload-closes-no-bugs, until the first upload closes the ITP bug that its sponsor files,
# and newer-standards-version, from the lintian of a release older than the Policy followed.
# Every tag is shown. lintian exits with 0 when it found no error or warning, with 2 when it
# found one (--fail-on), and with 1, or anything else, when it failed itself: that fails the check,
# whatever it printed.
# Usage: lintian_check.sh CHANGES
set -euo pipefail
command -v lintian >/dev/null || { echo "lintian check: missing lintian (apt-get install lintian)" >&2; exit 1; }
fail() { echo "lintian check: $*" >&2; exit 1; }
status=0
out=$(lintian --pedantic --fail-on error,warning "$1" 2>&1) || status=$?
out=$(grep -v 'root privileges' <<<"$out" || true)
[ -z "$out" ] || echo "$out"
found=$(grep -E '^[EW]: ' <<<"$out" || true)
case $status in
  0) ;;
  2)
    # The 2 must come of the errors and warnings read here, and lintian must have said nothing else.
    [ -n "$found" ] || fail "lintian exited with 2 and reported no error or warning"
    others=$(grep -v -E '^[EWIPXON]: [^:]+: [a-z0-9]' <<<"$out" || true)
    [ -z "$others" ] || fail "lintian exited with 2 and wrote more than tags: $others" ;;
  *) fail "lintian failed (exit status $status)" ;;
esac
unknown=$(grep -v -E ': (initial-upload-closes-no-bugs|newer-standards-version)( |$)' <<<"$found" || true)
[ -z "$unknown" ] || fail "errors or warnings (above)"
echo "lintian check: no error and no warning beyond the two known"
