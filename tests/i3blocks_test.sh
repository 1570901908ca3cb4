#!/usr/bin/env bash
# The example configuration in the machine's real i3blocks, without a bar: its first block as it
# stands reaches i3blocks' output as a line, and with an option mistyped, the program's exit
# status 2 reaches i3blocks, which says so on its standard error, where the README sends the user.
# Under 1.4 the block's command also runs in the form that the earlier 1.4 configuration gave it,
# behind a sed filter, which must hand 1.4 the same line. Each i3blocks runs until what it must
# say is said, at most 10 s (times APP_TIME_SCALE). Exits with 77 where i3blocks is not installed,
# unless CI or APP_REQUIRE_PEERS is set. APP_I3BLOCKS names another i3blocks to run
# (tests/checks_test.sh runs one that complains, which must fail this test).
# Usage: i3blocks_test.sh PROGRAM EXAMPLES
set -euo pipefail
program=$1
examples=$2
fail() { echo "i3blocks test: $*" >&2; exit 1; }
. "$(dirname "$0")/i3blocks_run.sh"

version=$("$i3blocks" -V 2>/dev/null | awk '{ print $2 }')
config=i3blocks.conf
# The first section, up to the blank line after it.
section=$(sed -n '/^\[/,/^$/p' "$examples/$config" | sed '/^$/q')
name=$(sed -n '1s/^\[\(.*\)\]$/\1/p' <<<"$section")
[[ $section == *"command="*" -name "* ]] || fail "$config: its first section gives no -name: $section"
# The configuration names the program as PATH finds it, as a user's bar does.
mkdir "$scratch/bin"
ln -s "$(realpath "$program")" "$scratch/bin/i3blocks-tmux-launcher"

printf '%s\n' "$section" >"$scratch/good.conf"
runI3blocks "$scratch/good.conf" out "\"name\":\"$name\""
grep -q -F '"full_text":"<span background=' "$scratch/out" || fail "[$name] drew no span: $(cat "$scratch/out")"
[ ! -s "$scratch/err" ] || fail "[$name] as it stands: i3blocks wrote: $(cat "$scratch/err")"
old14=
if dpkg --compare-versions "$version" lt 1.5; then
  # 1.4 hands the bar false as false, where it gets the string: without separator false, swaybar
  # draws a line between the blocks.
  grep -q -F '"urgent":false,"separator":false,' "$scratch/out" ||
    fail "[$name] under $version: no urgent and separator false: $(cat "$scratch/out")"
  drawn=$(tail -1 "$scratch/out")
  # The command as the earlier configuration for 1.4 gave it, which users may still have.
  cat >"$scratch/filter" <<'FILTER'
 && printf '%s\n' "$line" | sed -E -e "s/\\\\\"/'/g" -e "s/\"(urgent|separator)\":(true|false)/\"\1\":\"\2\"/g"
FILTER
  {
    head -1 <<<"$section"
    echo "command=line=\$($(sed -n 's/^command=//p' <<<"$section"))$(cat "$scratch/filter")"
    tail -n +2 <<<"$section" | grep -v '^command='
  } >"$scratch/filtered.conf"
  grep -q -F 'printf' "$scratch/filtered.conf" || fail "the filtered form was not made: $(cat "$scratch/filtered.conf")"
  runI3blocks "$scratch/filtered.conf" out "\"name\":\"$name\""
  [ "$(tail -1 "$scratch/out")" = "$drawn" ] ||
    fail "[$name] behind the earlier sed filter: i3blocks hands on $(tail -1 "$scratch/out"), not $drawn"
  old14=", and behind the earlier 1.4 filter the same line"
fi

printf '%s\n' "${section/ -name / -nmae }" >"$scratch/bad.conf"
if dpkg --compare-versions "$version" lt 1.5; then
  runI3blocks "$scratch/bad.conf" err "[$name] bad exit code 2"
else
  runI3blocks "$scratch/bad.conf" err "exited unexpectedly with code 2"
  grep -q -F 'flag provided but not defined: -nmae' "$scratch/err" ||
    fail "i3blocks $version did not pass on the program's message: $(cat "$scratch/err")"
fi

# Clicks, routed by the block's name, each to its own section's command, for sections with names
# that need care. A bar clicks a block by the name and instance that i3blocks handed it,
# JSON-encoded as they came: each click carries those, read from i3blocks' output. A stand-in tmux
# records the command of each launch. 1.4 compares a click's raw JSON with its sections' names, so
# that no click reaches a name with a double quote or a backslash: there the block must say so
# instead (status 2, which 1.4 logs). 1.4 also finds each key by its quoted name anywhere in the
# block's line: a section named like a key keeps every key that it sets all the same. It reads a
# click's instance and button the same way, and finds a name of either first: no click reaches
# [instance], and [button]'s would bring no button 1, so that they too say so.
cat >"$scratch/bin/tmux" <<TMUX
#!/bin/sh
printf '%s\\n' "\$3" >>"$scratch/launched"
TMUX
chmod +x "$scratch/bin/tmux"
: >"$scratch/launched"
if dpkg --compare-versions "$version" lt 1.5; then quotesRoute=no; else quotesRoute=yes; fi
# Each row: the section's name, and whether i3blocks can route a click to it.
keys="markup color min_width full_text short_text name align urgent separator separator_block_width label shell"
rows=$(cat <<ROWS
R&D	yes
café	yes
my notes	yes
$(printf 'n%.0s' {1..31})	yes
back\slash	$quotesRoute
say "hi"	$quotesRoute
instance	$quotesRoute
button	$quotesRoute
$(printf '%s\tyes\n' $keys)
ROWS
)
: >"$scratch/routes.conf"
n=0
while IFS=$'\t' read -r section _; do
  n=$((n + 1))
  printf '[%s]\ncommand=i3blocks-tmux-launcher -name "<b>L%s</b>" -cmd %s\nformat=json\nmarkup=pango\ncolor=#00ff00\nmin_width=120\ninstance=i%s\ninterval=once\n\n' \
    "$section" "$n" "$n" "$n" >>"$scratch/routes.conf"
done <<<"$rows"
startI3blocks "$scratch/routes.conf"
n=0
expected=
while IFS=$'\t' read -r section routes; do
  n=$((n + 1))
  if [ "$routes" = yes ]; then
    waitFor out "<b>L$n</b>"
    expected+="$n"$'\n'
  else
    waitFor err "[$section] bad exit code 2"
  fi
done <<<"$rows"
# Each block keeps its section's name and keys; the bar's clicks carry its name and instance.
tail -1 "$scratch/out" | grep -o -E '\{[^{}]*\}' >"$scratch/blocks"
echo "[" >"$scratch/sent"
n=0
while IFS=$'\t' read -r section routes; do
  n=$((n + 1))
  [ "$routes" = yes ] || continue
  block=$(grep -F "<b>L$n</b>" "$scratch/blocks") || fail "[$section]: no block in i3blocks' line: $(tail -1 "$scratch/out")"
  named=$(grep -o -E '"name":"([^"\\]|\\.)*"' <<<"$block") || fail "[$section]: no name: $block"
  # A section named like a key keeps its name (the others' may reach the bar otherwise: an "&" as
  # "et" under 1.5); every click below routes by the name that the bar has.
  [[ " $keys " != *" $section "* ]] || [ "$named" = "\"name\":\"$section\"" ] ||
    fail "[$section] under $version is named $named: $block"
  for key in '"markup":"pango"' '"color":"#00ff00"' '"min_width":"?120"?' "\"instance\":\"i$n\""; do
    grep -q -E "$key" <<<"$block" || fail "[$section] under $version loses $key: $block"
  done
  echo "{${named},\"instance\":\"i$n\",\"button\":1,\"modifiers\":[],\"x\":1,\"y\":1}" >>"$scratch/sent"
done <<<"$rows"
cat "$scratch/sent" >"$scratch/clicks"
while read -r n; do waitFor launched "$n"; done <<<"$expected"
stopI3blocks
[ "$(sort "$scratch/launched")" = "$(sort <<<"${expected%$'\n'}")" ] ||
  fail "the clicks launched $(xargs <"$scratch/launched"), not $(xargs <<<"$expected"); they were: $(cat "$scratch/sent")"
routed="[R&D], [café], [my notes], a 31-byte name and sections named like keys ($keys), each keeping its keys"
[ "$quotesRoute" = yes ] && routed+=", [back\\slash], [say \"hi\"], [instance] and [button]" ||
  routed+="; [back\\slash], [say \"hi\"], [instance] and [button], which 1.4 cannot route, exit with 2"
echo "i3blocks test: i3blocks $version on $config: [$name] draws its line$old14, and with -nmae the program's status 2 reaches i3blocks' standard error"
echo "i3blocks test: a click on each block routes to its own command: $routed"
