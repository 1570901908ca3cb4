#!/usr/bin/env bash
# The tests of the scripts against faults in the scripts: each row puts one fault into a copy of
# the tree (a sed script on one file, which must change it) and runs one test on that copy, which
# must fail. A row that passes is a slip in that test: it lets a wrong script pass. Needs no root.
# Usage: slips_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
n=0
# Each row: the file, the sed script that puts the fault in, and the test that must fail, each
# separated by a tab; a comment says what the fault is.
while IFS=$'\t' read -r file fault test; do
  [[ $file != '#'* && -n $file ]] || continue
  n=$((n + 1))
  copy=$scratch/tree.$n
  mkdir "$copy"
  tar -C "$source" --exclude=./build --exclude=./.git -cf - . | tar -C "$copy" -xf -
  sed -i -e "$fault" "$copy/$file"
  if cmp -s "$source/$file" "$copy/$file"; then
    echo "slips test: row $n: '$fault' changes nothing in $file" >&2
    failed=1
  elif (cd "$scratch" && env -i PATH=/usr/bin:/bin HOME="$scratch" LANG=C.UTF-8 \
    bash "$copy/tests/$test" "$copy" >"$scratch/out.$n" 2>&1 </dev/null); then
    echo "slips test: row $n: tests/$test passes with '$fault' in $file" >&2
    failed=1
  else
    echo "row $n, $file: $(grep -m1 -E '^[a-z0-9 -]+ test: ' "$scratch/out.$n" || tail -1 "$scratch/out.$n")"
  fi
  rm -rf "$copy"
done <<'ROWS'
# The normal user's tests with a TMPDIR out of the user's home.
tests/run-as-user	s|TMPDIR="$folder/tmp"|TMPDIR=/tmp|	ci_legs_test.sh
# A user of that name who was there before removed.
tests/run-as-user	s|\[ -z "$made" \] \|\| userdel|userdel|	ci_legs_test.sh
# The command printed for arm64's build-time tests builds it without them.
.ci/run	s|tests/build-package bookworm arm64;|tests/build-package --nocheck arm64 bookworm arm64;|	ci_legs_test.sh
# Another architecture's cross compilers.
tests/build-package	s|cross=("crossbuild-essential-$arch")|cross=("crossbuild-essential-amd64")|	ci_legs_test.sh
# A testbed that arch-test finds unrunnable (1) made without mmdebstrap's qemu check.
tests/build-package	s|\[ "$known" != 2 \]|[ "$known" = 0 ]|	ci_legs_test.sh
# Every signal passed on to the leg, the one during its clean-up too.
.ci/run	/^interrupt() {/,/^}/{/\[ -z "$interrupted" \] || return 0/d}	ci_interrupt_test.sh
# The root's log kept.
tests/root.sh	s|rm -rf --one-file-system "$root" "$root.log"|rm -rf --one-file-system "$root"|	scripts_stop_test.sh
# The fuzzers' failure taken for a pass.
tests/run-all	s|{ tail -40 "$log"; exit 1; }|{ tail -40 "$log"; }|	run_all_test.sh
# The 1.4 model's test skipping itself let pass where i3blocks is 1.4.
tests/run-all	s|lt 1.5; then|ge 1.5; then|	run_all_test.sh
ROWS
[ "$failed" = 0 ] || exit 1
echo "slips test: each of $n faults in the scripts fails the test of its row"
