#!/usr/bin/env bash
# CI's verdict: .ci/run's lanes and their ending, run with stand-in legs (APP_CI_LANES), each leg
# made to fail in turn. A failed leg fails the run, which names its lane and no other, and ends
# its lane there (no later leg of it runs), while the other lane runs to its end; with no leg
# failing, the run passes and every leg ran. Needs no root: no user is made.
# Usage: ci_test.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

cat >"$scratch/lanes.sh" <<'LANES'
# A leg records that it ran; the one named in APP_FAIL fails.
leg() {
  echo "$1" >>"$APP_LEGS"
  [ "$1" != "$APP_FAIL" ] || { echo "leg $1 fails"; return 3; }
}
lane1() { timed "leg a" leg a; timed "leg b" leg b; timed "leg c" leg c; }
lane2() { timed "leg d" leg d; timed "leg e" leg e; }
LANES

# Each row: the failing leg, the lane that the run must name, and the legs that must have run.
while read -r fail lane legs; do
  : >"$scratch/legs"
  status=0
  env -i PATH="$PATH" HOME="$scratch" LANG=C.UTF-8 CI=true \
    APP_CI_LANES="$scratch/lanes.sh" APP_LEGS="$scratch/legs" APP_FAIL="$fail" bash "$source/.ci/run" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
  ran=$(sort "$scratch/legs" | xargs)
  case=" (leg $fail failing)"
  if [ "$lane" = none ]; then
    [ "$status" = 0 ] || { echo "ci test: the run failed$case: $(cat "$scratch/err")" >&2; failed=1; }
  else
    [ "$status" != 0 ] || { echo "ci test: the run passed$case" >&2; failed=1; }
    grep -q -x "== failed: lane $lane" "$scratch/err" ||
      { echo "ci test: the run did not name lane $lane alone$case: $(cat "$scratch/err")" >&2; failed=1; }
  fi
  [ "$ran" = "$legs" ] || { echo "ci test: the legs that ran were '$ran', not '$legs'$case" >&2; failed=1; }
  if [ "$lane" = none ]; then
    for leg in "1 a" "1 b" "1 c" "2 d" "2 e"; do
      grep -q -E "^\[${leg% *}\] == leg ${leg#* }: [0-9]+ s$" "$scratch/out" ||
        { echo "ci test: leg ${leg#* }'s time is not printed, marked with its lane" >&2; failed=1; }
    done
    grep -q -E '^== CI: [0-9]+ s$' "$scratch/out" || { echo "ci test: the run's time is not printed" >&2; failed=1; }
  fi
done <<'ROWS'
none none a b c d e
a 1 a d e
b 1 a b d e
c 1 a b c d e
d 2 a b c d
e 2 a b c d e
ROWS
[ "$failed" = 0 ] || exit 1
echo "ci test: each failed leg fails the run, names its lane and ends it; the other lane goes on"
