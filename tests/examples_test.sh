#!/bin/sh
# The two example configurations define the same blocks, in the same order, with the same options
# and the same keys besides the command (which differs by the 1.4 filter alone); each block's
# -block is its section's name, by which i3blocks routes its clicks; and the README names each
# block's command. A block added to one configuration only fails here, named with its file.
# Usage: examples_test.sh SOURCE_DIR
set -eu
source=${1:?usage: examples_test.sh SOURCE_DIR}
examples=$source/examples
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "examples test: $*" >&2; failed=1; }
tab=$(printf '\t')

for config in i3blocks.conf i3blocks-1.4.conf; do
  "$source/tests/example_blocks.sh" "$examples/$config" >"$scratch/$config.blocks" || exit 1
  # The other keys of each section: "SECTION<TAB>KEY=VALUE".
  awk '/^\[[^]]*\][ \t]*$/ { name = substr($0, 2, index($0, "]") - 2); next }
       /^[a-z_]+=/ && !/^command=/ && name != "" { print name "\t" $0 }' "$examples/$config" \
    >"$scratch/$config.keys"
  while IFS="$tab" read -r section block name bg fg cmd; do
    [ "$block" = "$section" ] ||
      fail "$config: [$section]: -block is $block; it must be the section's name, or clicks go astray"
    grep -q -F "\`$cmd\`" "$source/README.md" ||
      fail "$config: [$section]: the README does not name its command \`$cmd\` among the examples'"
  done <"$scratch/$config.blocks"
done

# Says where two lists of lines that begin with a section's name differ, section by section, each
# difference by its option or key.
compare() {  # compare WHAT
  a=$scratch/i3blocks.conf.$1
  b=$scratch/i3blocks-1.4.conf.$1
  cmp -s "$a" "$b" && return 0
  before=$failed
  failed=0
  for section in $(cut -f1 "$a" "$b" | awk '!seen[$0]++'); do
    grep "^$section$tab" "$a" | cut -f2- >"$scratch/a" || true
    grep "^$section$tab" "$b" | cut -f2- >"$scratch/b" || true
    if [ ! -s "$scratch/b" ]; then
      [ "$1" = keys ] || fail "[$section] is in i3blocks.conf, not in i3blocks-1.4.conf: add it there too"
    elif [ ! -s "$scratch/a" ]; then
      [ "$1" = keys ] || fail "[$section] is in i3blocks-1.4.conf, not in i3blocks.conf: add it there too"
    elif [ "$1" = blocks ]; then
      field=1
      for option in -block -name -bg-color -fg-color -cmd; do
        inA=$(cut -f$field "$scratch/a")
        inB=$(cut -f$field "$scratch/b")
        [ "$inA" = "$inB" ] ||
          fail "[$section]: $option is '$inA' in i3blocks.conf, '$inB' in i3blocks-1.4.conf"
        field=$((field + 1))
      done
    else
      for key in $(sed 's/=.*//' "$scratch/a" "$scratch/b" | awk '!seen[$0]++'); do
        inA=$(grep "^$key=" "$scratch/a" | xargs || true)
        inB=$(grep "^$key=" "$scratch/b" | xargs || true)
        [ "$inA" = "$inB" ] ||
          fail "[$section]: '${inA:-no $key}' in i3blocks.conf, '${inB:-no $key}' in i3blocks-1.4.conf"
      done
    fi
  done
  [ "$failed" = 1 ] || [ "$1" = keys ] || fail "the sections of the two configurations come in another order"
  [ "$before" = 0 ] || failed=1
}
compare blocks
compare keys
[ "$failed" = 0 ] || exit 1
echo "examples test: both configurations define $(wc -l <"$scratch/i3blocks.conf.blocks") blocks, the same"
