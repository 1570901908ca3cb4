#!/usr/bin/env bash
# Runs lintian --pedantic on an upload and fails on any error or warning but two that are known:
# initial-upload-closes-no-bugs, until the first upload closes the ITP bug that its sponsor files,
# and newer-standards-version, from the lintian of a release older than the Policy followed.
# Every tag is shown.
# Usage: lintian_check.sh CHANGES
set -euo pipefail
command -v lintian >/dev/null || { echo "lintian check: missing lintian (apt-get install lintian)" >&2; exit 1; }
status=0
out=$(lintian --pedantic "$1" 2>&1) || status=$?
out=$(grep -v 'root privileges' <<<"$out" || true)
[ -z "$out" ] || echo "$out"
# lintian's own failure (1 is its verdict on the tags, read below).
[ "$status" -le 1 ] || { echo "lintian check: lintian failed ($status)" >&2; exit 1; }
found=$(grep -E '^[EW]: ' <<<"$out" |
  grep -v -E ': (initial-upload-closes-no-bugs|newer-standards-version)( |$)' || true)
[ -z "$found" ] || { echo "lintian check: errors or warnings (above)" >&2; exit 1; }
echo "lintian check: no error and no warning beyond the two known"
