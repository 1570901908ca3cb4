#!/usr/bin/env bash
# The scripts stopped in a step: the real tests/run-in-root (its root made by tests/root.sh) and
# tests/run-all, each signalled as a terminal or CI's time limit would (its process group) while
# a stand-in of its slow step runs: mmdebstrap making the root, ctest running in run-all's
# folder. The step goes on a moment in its folder after the signal, then dies of it. The script
# must end after its step, with the signal's status, its folder and the root's log gone, never
# before the step is done with them. Needs no root: `id` says root, the step makes the root, and
# the roots are made in the test's scratch folder (APP_ROOTS).
# Usage: scripts_stop_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
scratch=$(mktemp -d)
run=
limit=
. "$(dirname "$0")/scratch_processes.sh"
cleanup() {
  [ -z "$run" ] || kill -KILL -- "-$run" 2>/dev/null || true
  [ -z "$limit" ] || kill "$limit" 2>/dev/null || true
  scratchKill "$scratch"
  rm -rf "$scratch"
}
trap cleanup EXIT

tree=$scratch/tree
mkdir -p "$tree/tests" "$scratch/bin" "$scratch/tmp" "$scratch/roots"
cp "$source/tests/run-in-root" "$source/tests/root.sh" "$source/tests/run-all" "$tree/tests/"
printf '#!/bin/sh\n' >"$tree/tests/host-install"
chmod +x "$tree/tests/host-install"

cat >"$scratch/bin/step" <<'STEP'
#!/usr/bin/env bash
# The slow step: says that it runs, and on SIGINT or SIGTERM works a second longer in its folder,
# then dies of the signal, as a program that cleans up after itself does.
set -euo pipefail
case ${0##*/} in
  mmdebstrap) folder=${*: -2:1}; echo "unpacking into $folder" ;;
  ctest) folder=$TMPDIR ;;
esac
echo "$folder" >"$APP_SCRATCH/folder.$APP_ROW"
stopped() {
  sleep 1
  [ -d "$folder" ] && : >"$folder/late" ||
    echo "its folder was removed while ${0##*/} still worked in it" >>"$APP_SCRATCH/faults"
  : >"$APP_SCRATCH/ended"
  trap - "$1"
  kill -s "$1" $$
}
trap 'stopped INT' INT
trap 'stopped TERM' TERM
echo >"$APP_SCRATCH/started"
while :; do sleep 0.1; done
STEP
cat >"$scratch/bin/other" <<'OTHER'
#!/bin/sh
# What the scripts ask before their step: root, room, every package installed, nothing to build.
case ${0##*/} in
  id) [ "$1" = -u ] && echo 0 || exec /usr/bin/id "$@" ;;
  df) echo "Filesystem 1G-blocks Used Available Capacity Mounted on"; echo "tmpfs 100 0 100 0% /" ;;
  dpkg-query) echo "install ok installed" ;;
esac
OTHER
chmod +x "$scratch/bin/step" "$scratch/bin/other"
ln -s step "$scratch/bin/mmdebstrap"
ln -s step "$scratch/bin/ctest"
for name in id df dpkg-query cmake run-clang-tidy; do ln -s other "$scratch/bin/$name"; done
. "$source/tests/machine_standins.sh"
machineStandIns "$scratch/machine" >/dev/null
mkfifo "$scratch/started"
exec 3<>"$scratch/started"

# The scripts run on one processor, where a child that the script forks runs its command later: a
# signal to the group then finds it between the two more often, when it still holds the script's
# traps (run-all's tee, forked after ctest, before it runs).
cpu=$(taskset -p -c $$ | sed 's/.*: //; s/[-,].*//')
failed=0
n=0
# Each row: the signal, the status that the script must end with, and the script with its
# arguments.
while read -r signal status script; do
  n=$((n + 1))
  case=" ($script, $signal during its step)"
  rm -f "$scratch/faults" "$scratch/ended"
  set -m
  # Whatever the caller ignores (a shell's background job ignores SIGINT), the script takes INT and
  # TERM as from a terminal.
  taskset -c "$cpu" env --default-signal=INT,TERM -i PATH="$scratch/bin:$scratch/machine:/usr/bin:/bin" APP_BINFMT_MACHINE="$scratch/machine/binfmt" HOME="$scratch" LANG=C.UTF-8 TMPDIR="$scratch/tmp" \
    APP_SCRATCH="$scratch" APP_ROOTS="$scratch/roots" APP_ROW=$n bash "$tree/tests/"$script >"$scratch/out" 2>&1 </dev/null &
  run=$!
  set +m
  # One read with a long limit: bash's read can lose a line that comes as a short limit ends.
  read -r -t 30 -u 3 _ || { cat "$scratch/out"; echo "scripts stop test: the step did not start$case" >&2; exit 1; }
  kill -s "$signal" -- "-$run"
  # The script's end, or the limit; whether its step had ended by then.
  sleep 20 &
  limit=$!
  ended=0
  wait -n -p which "$run" "$limit" || ended=$?
  [ -e "$scratch/ended" ] && stepEnded=yes || stepEnded=
  [ "$which" = "$run" ] || { echo "scripts stop test: the script goes on 20 s after the signal$case" >&2; exit 1; }
  run=
  kill "$limit"
  wait "$limit" || true
  limit=
  # A step that the script did not wait for ends a moment later; one that does not is killed.
  for ((i = 0; i < 50; i++)); do [ -n "$(scratchProcesses "$scratch")" ] || break; sleep 0.1; done
  left=$(scratchProcesses "$scratch")
  [ -z "$left" ] || { kill -KILL $left 2>/dev/null || true; echo "scripts stop test: its step was left running$case" >&2; failed=1; }
  [ -n "$stepEnded" ] || { echo "scripts stop test: the script ended before its step$case" >&2; failed=1; }
  [ "$ended" = "$status" ] || { echo "scripts stop test: the script ended with $ended, not $status$case: $(cat "$scratch/out")" >&2; failed=1; }
  [ ! -s "$scratch/faults" ] || { echo "scripts stop test: $(cat "$scratch/faults")$case" >&2; failed=1; }
  folder=$(cat "$scratch/folder.$n")
  for left in "$folder" "$folder.log"; do
    [ ! -e "$left" ] || { echo "scripts stop test: $left is left$case" >&2; failed=1; }
  done
  [ ! -s "$scratch/machine/machine.log" ] ||
    { echo "scripts stop test: the script would have changed the machine$case: $(cat "$scratch/machine/machine.log")" >&2; failed=1; }
  [ -z "$(ls -A "$scratch/tmp")" ] || { echo "scripts stop test: the scratch space holds $(ls -A "$scratch/tmp" | tr "\n" " ")$case" >&2; failed=1; }
done <<'ROWS'
TERM 143 run-in-root sid
INT 130 run-in-root sid
TERM 143 run-all
INT 130 run-all
ROWS
[ "$failed" = 0 ] || exit 1
echo "scripts stop test: $n stopped runs: each script ended after its step, and left nothing"
