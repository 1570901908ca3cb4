#!/usr/bin/env bash
# CI stopped: .ci/run with stand-in lanes (APP_CI_LANES) whose first legs are scripts as the real
# ones are. Each holds a folder (a root) and a process of another session (a server) that its
# clean-up removes, and runs a step that takes a moment to end on SIGTERM, while which the folder
# must stay (its mounts). Once both steps run, the run is signalled as a terminal, a script or a
# time limit would: it must end within the limit with the signal's status, every leg's clean-up
# done and said (still marked with its lane) and nothing of them left, and no later leg started.
# Needs no root: no user is made.
# APP_TIME_SCALE=N gives the run and its legs N times as long (under an emulator).
# Usage: ci_interrupt_test.sh SOURCE_DIR
set -euo pipefail
source=$1
scale=${APP_TIME_SCALE:-1}
scratch=$(mktemp -d)
run=
. "$(dirname "$0")/scratch_processes.sh"
cleanup() {
  [ -z "$run" ] || kill -KILL -- "-$run" 2>/dev/null || true
  # A run that fails to stop, or a leg that fails to clean up, leaves its processes to this; the
  # folder goes once they have (a killed process ends a moment later).
  scratchKill "$scratch"
  rm -rf "$scratch"
}
trap cleanup EXIT
failed=0

cat >"$scratch/leg" <<'LEG'
#!/usr/bin/env bash
# A leg named $1: a and c hold a root and a server, and run a step until they are stopped.
set -euo pipefail
name=$1
echo "$name" >>"$APP_SCRATCH/legs"
[ "$name" = a ] || [ "$name" = c ] || exit 0
root=$APP_SCRATCH/root-$name
mkdir "$root"
# The server says when it is in a session of its own: until then the lane's signal is its too.
mkfifo "$root/up"
setsid bash -c 'echo >"$1"; while :; do sleep 1; done' "$APP_SCRATCH/server" "$root/up" \
  </dev/null >/dev/null 2>&1 &
server=$!
read -r _ <"$root/up"
ends() {
  [ ! -e "$root/mounted" ] || echo "leg $name: its root removed while mounted" >>"$APP_SCRATCH/faults"
  rm -rf "$root"
  kill "$server"
  wait "$server" || true
  echo "leg $name cleaned up"
}
trap ends EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
bash -c 'touch "$1/mounted"
  trap "sleep 1; rm \"\$1/mounted\"; exit 143" TERM
  echo "$2" >"$3/started"
  while :; do sleep 0.1; done' step "$root" "$name" "$APP_SCRATCH"
LEG
chmod +x "$scratch/leg"
cat >"$scratch/lanes.sh" <<'LANES'
lane1() { timed "leg a" "$APP_SCRATCH/leg" a; timed "leg b" "$APP_SCRATCH/leg" b; }
lane2() { timed "leg c" "$APP_SCRATCH/leg" c; timed "leg d" "$APP_SCRATCH/leg" d; }
LANES
mkfifo "$scratch/started"
# The run's environment, whoever runs the test.
sealed=(PATH="$PATH" HOME="$scratch" LANG=C.UTF-8 CI=true APP_CI_LANES="$scratch/lanes.sh" APP_SCRATCH="$scratch")
exec 3<>"$scratch/started"

# Each row: the signal, whom it goes to (the run's process group, or the run alone), how the run is
# started (in a job of its own; or by a shell without job control, which has it ignore SIGINT), the
# status that the run must end with, and how many times the signal is sent (a second time 0.3 s
# after the first, as an impatient Ctrl-C).
while read -r signal whom start status times; do
  case=" ($signal $times time(s) to the $whom, started $start)"
  rm -f "$scratch/legs" "$scratch/faults"
  if [ "$start" = "as-a-job" ]; then
    set -m
    env -i "${sealed[@]}" bash "$source/.ci/run" >"$scratch/out" 2>"$scratch/err" </dev/null &
    run=$!
    set +m
  else
    env -i "${sealed[@]}" setsid bash "$source/.ci/run" >"$scratch/out" 2>"$scratch/err" </dev/null &
    run=$!
  fi
  for _ in 1 2; do
    read -r -t $((30 * scale)) -u 3 _ || { echo "ci interrupt test: the legs did not start$case" >&2; exit 1; }
  done
  [ "$whom" = group ] && target=-$run || target=$run
  kill -s "$signal" -- "$target"
  [ "$times" = 1 ] || { sleep 0.3; kill -s "$signal" -- "$target" 2>/dev/null || true; }
  # The run's end, or the limit.
  timeout $((20 * scale)) tail --pid="$run" -f /dev/null || true
  if kill -0 "$run" 2>/dev/null; then
    echo "ci interrupt test: the run goes on $((20 * scale)) s after the signal$case" >&2
    exit 1
  fi
  ended=0
  wait "$run" || ended=$?
  run=
  [ "$ended" = "$status" ] || { echo "ci interrupt test: the run ended with $ended, not $status$case" >&2; failed=1; }
  ran=$(sort "$scratch/legs" | xargs)
  [ "$ran" = "a c" ] || { echo "ci interrupt test: the legs that ran were '$ran', not 'a c'$case" >&2; failed=1; }
  [ ! -s "$scratch/faults" ] || { echo "ci interrupt test: $(cat "$scratch/faults")$case" >&2; failed=1; }
  for leg in a c; do
    [ ! -e "$scratch/root-$leg" ] || { echo "ci interrupt test: leg $leg's root is left$case" >&2; failed=1; }
  done
  left=$(scratchProcesses "$scratch")
  [ -z "$left" ] || { echo "ci interrupt test: processes of the legs are left$case: $(for pid in $left; do tr '\0' ' ' <"/proc/$pid/cmdline"; echo; done)" >&2; failed=1; }
  for said in "[1] leg a cleaned up" "[2] leg c cleaned up"; do
    grep -q -x -F "$said" "$scratch/out" ||
      { echo "ci interrupt test: '$said' is not in the run's output$case" >&2; failed=1; }
  done
  grep -q -x "== CI interrupted: the lanes stop and clean up" "$scratch/err" ||
    { echo "ci interrupt test: the run does not say that it was interrupted$case: $(cat "$scratch/err")" >&2; failed=1; }
done <<'ROWS'
INT group as-a-job 130 1
TERM group as-a-job 143 1
TERM run as-a-job 143 1
INT run as-a-job 130 1
INT group ignoring-SIGINT 130 1
INT group as-a-job 130 2
ROWS
[ "$failed" = 0 ] || exit 1
echo "ci interrupt test: SIGINT and SIGTERM stop both lanes, each after its clean-up, with the signal's status"
