#!/usr/bin/env bash
# tests/subids-root-first on scratch copies of /etc/subuid: each starting state, the file after,
# byte for byte, and what the script says.
# Usage: subids_test.sh SOURCE-FOLDER
set -euo pipefail
script=$1/tests/subids-root-first
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# name | the file before ('-': none) | the file after | what the script says, past its name
check() {
  local name=$1 before=$2 after=$3 said=$4 file=$scratch/subuid out
  rm -f "$file"
  [ "$before" = - ] || printf '%b' "$before" >"$file"
  out=$("$script" "$file")
  if [ "$(cat "$file"; echo .)" != "$(printf '%b' "$after"; echo .)" ]; then
    printf 'FAIL %s: the file reads\n%s\nnot\n%b\n' "$name" "$(cat "$file")" "$after"
    failed=1
  elif [ "$out" != "${said:+subids-root-first: $file: $said}" ]; then
    printf 'FAIL %s: said "%s", not "%s"\n' "$name" "$out" "$said"
    failed=1
  else
    echo "ok $name"
  fi
}

check Empty '' 'root:100000:65536\n' 'added root:100000:65536 as the first line'
check Missing - 'root:100000:65536\n' 'added root:100000:65536 as the first line'
check OtherUsersOnly 'contrib:100000:65536\napp-tester:165536:65536\n' \
  'root:231072:65536\ncontrib:100000:65536\napp-tester:165536:65536\n' \
  'added root:231072:65536 as the first line'
check RangesOutOfOrder 'b:300000:10\na:100000:65536\n' 'root:300010:65536\nb:300000:10\na:100000:65536\n' \
  'added root:300010:65536 as the first line'
check RootLater 'contrib:100000:65536\nroot:200000:65536\napp-tester:265536:65536\n' \
  'root:200000:65536\ncontrib:100000:65536\napp-tester:265536:65536\n' \
  'moved root:200000:65536 from line 2 to the first line'
check RootLastWithoutLineFeed 'contrib:100000:65536\nroot:200000:65536' \
  'root:200000:65536\ncontrib:100000:65536\n' 'moved root:200000:65536 from line 2 to the first line'
check RootFirst 'root:200000:65536\ncontrib:100000:65536\n' 'root:200000:65536\ncontrib:100000:65536\n' ''
check RootTwiceKeepsTheSecond 'a:1:2\nroot:5:6\nroot:7:8\n' 'root:5:6\na:1:2\nroot:7:8\n' \
  'moved root:5:6 from line 2 to the first line'
check AnotherNameEndingInRoot 'chroot:100000:65536\n' 'root:165536:65536\nchroot:100000:65536\n' \
  'added root:165536:65536 as the first line'

# The file keeps its mode.
printf 'a:100000:65536\n' >"$scratch/subgid"
chmod 640 "$scratch/subgid"
"$script" "$scratch/subgid" >/dev/null
[ "$(stat -c %a "$scratch/subgid")" = 640 ] && echo "ok KeepsTheMode" ||
  { echo "FAIL KeepsTheMode: $(stat -c %a "$scratch/subgid")"; failed=1; }
exit "$failed"
