#!/usr/bin/env bash
# CI's verdict: .ci/run with stand-in legs (APP_CI_LEGS), each leg made to fail in turn, and two at
# once, with stand-ins for what changes the machine. Every leg runs, in order, also after one has
# failed; a failed leg fails the run, whose end
# names each leg that failed and no other; with no leg failing, the run passes and prints each
# leg's time and its own. The list of what CI leaves out is printed first, each with its command.
# Needs no root.
# Usage: ci_test.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
. "$(dirname "$0")/machine_standins.sh"
read -ra machine < <(machineStandIns "$scratch/machine")

cat >"$scratch/legs.sh" <<'LEGS'
# A stand-in leg records that it ran; those named in APP_FAIL fail.
standIn() {
  echo "$1" >>"$APP_LEGS"
  [[ " $APP_FAIL " != *" $1 "* ]] || { echo "leg $1 fails"; exit 3; }
}
legs() { for name in a b c; do leg "leg $name" bash -c "$(declare -f standIn); standIn $name"; done; }
LEGS

# Each row: the failing legs, "-" for none.
while read -r fail; do
  [ "$fail" != - ] || fail=
  : >"$scratch/legs"
  status=0
  env -i PATH="$scratch/machine:/usr/bin:/bin" "${machine[@]}" HOME="$scratch" LANG=C.UTF-8 CI=true APP_CI_LEGS="$scratch/legs.sh" \
    APP_LEGS="$scratch/legs" APP_FAIL="$fail" bash "$source/.ci/run" >"$scratch/out" 2>"$scratch/err" </dev/null ||
    status=$?
  case=" (failing: ${fail:-none})"
  ran=$(xargs <"$scratch/legs")
  [ "$ran" = "a b c" ] || { echo "ci test: the legs that ran were '$ran', not 'a b c', in order$case" >&2; failed=1; }
  named=$(sed -n 's/^== failed: leg //p' "$scratch/err" | xargs)
  [ "$named" = "$fail" ] || { echo "ci test: the run named '$named' as failed$case: $(cat "$scratch/err")" >&2; failed=1; }
  if [ -z "$fail" ]; then
    [ "$status" = 0 ] || { echo "ci test: the run failed$case: $(cat "$scratch/err")" >&2; failed=1; }
    for leg in a b c; do
      grep -q -E "^== leg $leg: [0-9]+ s$" "$scratch/out" || { echo "ci test: leg $leg's time is not printed" >&2; failed=1; }
    done
    grep -q -E '^== CI: [0-9]+ s$' "$scratch/out" || { echo "ci test: the run's time is not printed" >&2; failed=1; }
  else
    [ "$status" != 0 ] || { echo "ci test: the run passed$case" >&2; failed=1; }
  fi
  # The list of what CI leaves out, each heading with a command under it.
  commands=$(sed -n '/^== left out of CI/,/^[^ -]/p' "$scratch/out" | grep -c -E '^    tests/' || true)
  [ "$(head -1 "$scratch/out")" = '== left out of CI, each with the command that runs it (MAINTAINING.md, "What CI leaves out"):' ] &&
    [ "$commands" -gt 0 ] || { echo "ci test: the run does not begin with what it leaves out$case: $(head -3 "$scratch/out")" >&2; failed=1; }
  [ ! -s "$scratch/machine/machine.log" ] ||
    { echo "ci test: the run would have changed the machine$case: $(cat "$scratch/machine/machine.log")" >&2; failed=1; }
done <<'ROWS'
-
a
b
c
a c
ROWS
[ "$failed" = 0 ] || exit 1
echo "ci test: every leg runs; the run fails where a leg does, and names each leg that failed"
