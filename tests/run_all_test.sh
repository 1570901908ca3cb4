#!/usr/bin/env bash
# tests/run-all's verdict and summary: the real script in a copy of the tree, with stand-ins for
# cmake, clang-tidy, ctest and i3blocks, each row making one stage fail or one test skip itself.
# A failed stage fails the run, which names that stage in its summary and no later one; a passing
# run names every stage with its count; each skip is listed with its reason, in its own build; the
# 1.4 model's test skipping itself fails the run where i3blocks is 1.4, and only there.
# Needs no root.
# Usage: run_all_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
. "$source/tests/machine_standins.sh"
read -ra machine < <(machineStandIns "$scratch/machine")
tree=$scratch/tree
mkdir -p "$tree/tests" "$scratch/bin"
cp "$source/tests/run-all" "$tree/tests/"
printf '#!/bin/sh\n' >"$tree/tests/host-install"
chmod +x "$tree/tests/host-install"

cat >"$scratch/bin/stub" <<'STUB'
#!/usr/bin/env bash
# APP_FAIL names the stage that fails ("PRESET build" or "PRESET tests"); APP_SKIP a test that
# skips itself, "PRESET TEST REASON-LINE", whose output holds that line.
set -euo pipefail
case ${0##*/} in
  cmake) [[ "$* " != "--build --preset ${APP_FAIL% build} "* ]] || exit 2 ;;
  run-clang-tidy) echo "clang-tidy-14 -p=build/release a.cpp" ;;
  i3blocks) echo "i3blocks $APP_I3BLOCKS" ;;
  dpkg-query) echo "install ok installed" ;;
  ctest)
    preset=$2 junit=
    while (($#)); do [ "$1" != --output-junit ] || junit=$2; shift; done
    read -r skipPreset skipTest skipReason <<<"${APP_SKIP:-- - -}"
    {
      echo '<testsuite>'
      echo '<testcase name="passes" status="run"><system-out>ok</system-out></testcase>'
      [ "$skipPreset" != "$preset" ] ||
        echo "<testcase name=\"$skipTest\" status=\"notrun\"><skipped message=\"\"/><system-out>starting
$(echo -e "$skipReason")
</system-out></testcase>"
      echo '</testsuite>'
    } >"$junit"
    if [ "${APP_FAIL:-}" = "$preset tests" ]; then
      echo "50% tests passed, 1 tests failed out of 2"
      exit 8
    fi
    echo "100% tests passed, 0 tests failed out of 2" ;;
esac
STUB
chmod +x "$scratch/bin/stub"
for name in cmake run-clang-tidy i3blocks dpkg-query ctest; do ln -s stub "$scratch/bin/$name"; done

failed=0
# Each row: the stage that fails (- for none), the test that skips itself (PRESET:TEST, - for
# none) and its reason line, the machine's i3blocks, the status class (0 or fail), and what the
# summary must say, each piece separated by "|".
while IFS='|' read -r fail skip reason version status said; do
  [ "$fail" != - ] || fail=
  skipArg=
  [ "$skip" = - ] || skipArg="${skip%%:*} ${skip#*:} $reason"
  case=" (failing: ${fail:-none}; skipped: $skip; i3blocks $version)"
  ended=0
  (cd "$tree" && env -i PATH="$scratch/bin:$scratch/machine:/usr/bin:/bin" "${machine[@]}" HOME="$scratch" \
    LANG=C.UTF-8 TMPDIR="$scratch" APP_FAIL="$fail" APP_SKIP="$skipArg" APP_I3BLOCKS="$version" \
    bash tests/run-all --no-package >"$scratch/out" 2>&1 </dev/null) || ended=$?
  summary=$(sed -n '/^== summary$/,$p' "$scratch/out")
  if [ "$status" = 0 ]; then
    [ "$ended" = 0 ] || { echo "run-all test: the run failed with $ended$case: $(tail -5 "$scratch/out")" >&2; failed=1; }
  else
    [ "$ended" != 0 ] || { echo "run-all test: the run passed$case" >&2; failed=1; }
  fi
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    grep -q -x -F -- "$line" <<<"$summary"$'\n'"$(grep '^run-all: ' "$scratch/out" || true)" ||
      { echo "run-all test: the summary lacks '$line'$case: $summary" >&2; failed=1; }
  done < <(tr '^' '\n' <<<"$said")
  # A stage that did not run is not named; a failed one names no later stage.
  if [ -n "$fail" ]; then
    later=$(sed -n "/^$fail: did not pass\$/,\$p" <<<"$summary" | grep -c -E '^[a-z]+ (build|tests):' || true)
    [ "$later" = 1 ] || { echo "run-all test: stages after the failed one are named$case: $summary" >&2; failed=1; }
  fi
  if [ "$status" = 0 ] && grep -q ": did not pass$" <<<"$summary"; then
    echo "run-all test: a passing run names a stage that did not pass$case: $summary" >&2
    failed=1
  fi
  [ ! -s "$scratch/machine/machine.log" ] ||
    { echo "run-all test: the run would have changed the machine$case: $(cat "$scratch/machine/machine.log")" >&2; failed=1; }
done <<'ROWS'
-|-|-|1.4|0|release tests: 100% tests passed, 0 tests failed out of 2^sanitize tests: 100% tests passed, 0 tests failed out of 2^fuzz tests: 100% tests passed, 0 tests failed out of 2 (the output: build/fuzz/run-all.log)
fuzz tests|-|-|1.4|fail|fuzz tests: did not pass
release tests|-|-|1.4|fail|release tests: did not pass
sanitize build|-|-|1.4|fail|static tests: 100% tests passed, 0 tests failed out of 2^sanitize build: did not pass
-|release:i3blocks14_model|i3blocks 1.4 model test: skipped: the machine's i3blocks is 1.5|1.4|fail|run-all: i3blocks14_model skipped itself, where i3blocks is 1.4
-|release:i3blocks14_model|i3blocks 1.4 model test: skipped: the machine's i3blocks is 1.5|1.5.1|0|  i3blocks14_model (release): the machine's i3blocks is 1.5
-|sanitize:OutOfMemory.Line|/src/memory_test.cpp:23: Skipped\na preloaded library cannot reach it|1.4|0|  OutOfMemory.Line (sanitize): a preloaded library cannot reach it
-|static:Quiet|it says nothing of why|1.4|0|  Quiet (static): no reason given
ROWS
[ "$failed" = 0 ] || exit 1
echo "run-all test: each failed stage fails the run and is named; each skip is listed with its reason"
