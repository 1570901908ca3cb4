#!/usr/bin/env bash
# The model of i3blocks 1.4 (tests/i3blocks14.hpp), which the property test and the fuzzer run
# every generated line through, held against the real 1.4: for each case, a block's output, the
# block that the real i3blocks hands the bar must be the model's, byte for byte. The cases are the
# program's lines for the labels and names that 1.4 treats apart (a backslash, an escape spelled
# out, a double quote, an ampersand, control bytes, bytes of no character, texts past 1.4's
# buffers, names of 1.4's own members), and lines of other forms (the JSON line, white space,
# signs, a line past 1.4's read, a string with no end). Each i3blocks runs until it has written
# the block, at most 10 s (times APP_TIME_SCALE). Exits with 77 where i3blocks is not 1.4, or
# missing, unless CI or APP_REQUIRE_PEERS is set and it is missing.
# Usage: i3blocks14_test.sh MODEL PROGRAM
set -euo pipefail
model=$1
program=$2
fail() { echo "i3blocks 1.4 model test: $*" >&2; exit 1; }
. "$(dirname "$0")/i3blocks_run.sh"
version=$("$i3blocks" -V 2>/dev/null | awk '{ print $2 }')
if ! dpkg --compare-versions "$version" lt 1.5; then
  echo "i3blocks 1.4 model test: skipped: the machine's i3blocks is $version, the model is of 1.4"
  exit 77
fi

cases=0
# A case: the program's line under 1.4's variables for the arguments given, in the section [block]
# or the one that SECTION names.
program() {  # [SECTION=NAME] program TITLE ARGUMENT...
  local title=$1
  shift
  cases=$((cases + 1))
  echo "${SECTION:-block}" >"$scratch/section.$cases"
  env -i BLOCK_NAME="${SECTION:-block}" BLOCK_INSTANCE= BLOCK_BUTTON= BLOCK_X= BLOCK_Y= "$program" "$@" \
    >"$scratch/case.$cases" || fail "$title: the program failed"
  # The line for 1.4, which the model and the real 1.4 must read alike, not the JSON line.
  grep -q '^{"urgent":"' "$scratch/case.$cases" ||
    fail "$title: the program did not write the 1.4 line: $(cat "$scratch/case.$cases")"
  echo "$title" >"$scratch/title.$cases"
}
# A case: a line as it stands, with printf's escapes.
line() {  # line TITLE FORMAT
  cases=$((cases + 1))
  echo block >"$scratch/section.$cases"
  # shellcheck disable=SC2059  # the format is the case
  printf "$2" >"$scratch/case.$cases"
  echo "$1" >"$scratch/title.$cases"
}
program "a backslash" -name 'C:\temp\'
program "an escape spelled out" -name '\u003c \" \\'
program "double quotes" -name 'say "hi"' -fg-color '"red"'
program "an ampersand" -name 'R&D' -block 'a&b'
program "control bytes" -name $'a\tb\x01c\x1bd\ne\rf'
program "bytes of no character" -name $'\xff\xe2\x80z\xed\xa0\x80\xc0\xaf'
program "characters" -name $'\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xe2\x80\xa8\x7f'
program "a label past 1.4's full_text" -name "$(printf '%02000d' 0)"
program "characters past 1.4's full_text" -name "$(printf 'é%.0s' {1..600})"
program "a name past 1.4's name" -block "$(printf 'n%.0s' {1..29})€"
program "a name of a member that is written" -block urgent
SECTION=markup program "a name of a member that is not, its section's" -name x
SECTION=instance program "a name of a member that is not, given" -block instance
line "the JSON line" '{"full_text":"<span background=\\"#333333\\"> x\\\\y </span>","align":"left","name":"app","urgent":true,"separator":false,"separator_block_width":0}\n'
line "white space and signs" '{"full_text": "x" , "min_width": "-12", "separator_block_width":-4, "urgent" :true, "color":"#ff0000"}\n'
line "an unended string" '{"full_text":"x","name":"no end}\n'
line "texts past 1.4's buffers" "{\"full_text\":\"$(printf '%01100d' 0)\",\"align\":\"centered\",\"name\":\"$(printf '%040d' 0)\"}\n"
# The name's string ends on the 2048th byte, one past what 1.4 reads.
line "a line past 1.4's read" "{\"full_text\":\"x\",\"name\":\"$(printf '%02022d' 0)\"}\n"
line "a NUL" '{"full_text":"x","name":"a\0b"}\n'
# 1.4 hands on a control byte inside a string as it is.
line "raw control bytes" '{"full_text":"a\tb\001c\033d","name":"e\rf"}\n'

# The block that the real 1.4 hands the bar for case N: its output's fourth line, the one after
# the block ran, without the bar's array and the empty block that 1.4 puts first.
real() {  # real N
  printf '[%s]\ncommand=cat %s\nformat=json\nmarkup=pango\ninterval=once\n' "$(cat "$scratch/section.$1")" \
    "$scratch/case.$1" >"$scratch/config"
  runI3blocks "$scratch/config" out '{"":""'
  sed -n '4{s/^,\[{"full_text":""}//; s/^,//; s/\]$//; p}' "$scratch/out"
}

for n in $(seq "$cases"); do
  expected=$("$model" "$(cat "$scratch/section.$n")" <"$scratch/case.$n")
  actual=$(real "$n")
  [ "$actual" = "$expected" ] ||
    fail "$(cat "$scratch/title.$n"): the real 1.4 hands the bar $actual; the model says $expected"
done
echo "i3blocks 1.4 model test: i3blocks $version hands the bar what the model says, in $cases cases"
