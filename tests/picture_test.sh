#!/bin/sh
# The README's picture shows the example blocks: each block's background colour fills a block's
# worth of the bar's status area (its right half) in docs/bar.png, and no other colour does, as a
# block that the examples no longer have would. Needs imagemagick's convert.
# Usage: picture_test.sh SOURCE_DIR
set -eu
source=${1:?usage: picture_test.sh SOURCE_DIR}
picture=$source/docs/bar.png
retake="APP_SCREENSHOT=\$PWD/docs/bar.png ctest --preset release -R I3bar_I3blocks"
if ! command -v convert >/dev/null; then
  echo "picture test: needs convert (apt-get install imagemagick)" >&2
  [ -z "${APP_REQUIRE_PEERS:-}" ] || exit 1
  exit 77
fi
# A block's label leaves most of its box to its background: hundreds of pixels at the least.
least=300
# "COUNT #RRGGBB" for each colour of the status area.
colours=$(convert "$picture" -gravity East -crop 50%x100%+0+0 +repage -format %c histogram:info:- |
  sed -n 's/^ *\([0-9]*\):.*\(#[0-9A-Fa-f]\{6\}\).*/\1 \2/p' | tr a-f A-F)
blocks=$("$source/tests/example_blocks.sh" "$source/examples/i3blocks.conf" | cut -f1,4)
failed=0
tab=$(printf '\t')
while IFS="$tab" read -r section bg; do
  bg=$(echo "$bg" | tr a-f A-F)
  count=$(echo "$colours" | awk -v c="$bg" '$2 == c { print $1 }')
  [ "${count:-0}" -ge $least ] || {
    echo "picture test: docs/bar.png does not show [$section] of examples/i3blocks.conf: ${count:-no} pixels of $bg. Take it again: $retake" >&2
    failed=1
  }
done <<EOF2
$blocks
EOF2
expected=$(echo "$blocks" | cut -f2 | tr a-f A-F)
echo "$colours" | while read -r count colour; do
  [ "$count" -ge $least ] && [ "$colour" != "#000000" ] || continue
  echo "$expected" | grep -q -x -F "$colour" || {
    echo "picture test: docs/bar.png shows a block of $colour ($count pixels) that examples/i3blocks.conf does not have. Take it again: $retake" >&2
    exit 1
  }
done || failed=1
[ "$failed" = 0 ] || exit 1
echo "picture test: docs/bar.png shows the $(echo "$blocks" | wc -l) example blocks and no other"
