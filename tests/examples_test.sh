#!/bin/sh
# The example configuration, which serves every i3blocks: each block is named by its section, by
# which i3blocks routes its clicks, with no -block that a copied section would carry to another
# block; and the README names each block's command.
# Usage: examples_test.sh SOURCE_DIR
set -eu
source=${1:?usage: examples_test.sh SOURCE_DIR}
config=$source/examples/i3blocks.conf
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "examples test: $*" >&2; failed=1; }
tab=$(printf '\t')

"$source/tests/example_blocks.sh" "$config" >"$scratch/blocks" || exit 1
while IFS="$tab" read -r section block name bg fg cmd; do
  sed -n "/^\\[$section\\]/,/^\$/p" "$config" | grep -q -E -- '(^|[ =(])--?block[ =]' &&
    fail "i3blocks.conf: [$section] gives -block $block: a block is named by its section, and a copy of it would send its clicks to [$block]"
  grep -q -F "\`$cmd\`" "$source/README.md" ||
    fail "i3blocks.conf: [$section]: the README does not name its command \`$cmd\` among the examples'"
done <"$scratch/blocks"
[ -z "$(ls "$source/examples" | grep -v -x i3blocks.conf)" ] ||
  fail "examples/ holds another configuration than i3blocks.conf, which serves every i3blocks: $(ls "$source/examples" | xargs)"
[ "$failed" = 0 ] || exit 1
echo "examples test: i3blocks.conf names its $(wc -l <"$scratch/blocks") blocks by their sections"
