#!/usr/bin/env bash
# CI stopped: .ci/run with stand-in legs (APP_CI_LEGS), whose first is a script as the real ones
# are. It holds a folder (a root) and a process of another session (a server) that its clean-up
# removes, and runs a step that takes a moment to end on SIGTERM, while which the folder must stay
# (its mounts). Once the step runs, the run is signalled as a terminal, a script or a time limit
# would: it must end within the limit with the signal's status, the leg's clean-up done and said
# and nothing of it left, and the later leg never started. Needs no root.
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
# A leg named $1: a holds a root and a server, and runs a step until it is stopped.
set -euo pipefail
name=$1
echo "$name" >>"$APP_SCRATCH/legs"
[ "$name" = a ] || exit 0
root=$APP_SCRATCH/root-$name
mkdir "$root"
# The server says when it is in a session of its own: until then the leg's signal is its too.
mkfifo "$root/up"
setsid bash -c 'echo >"$1"; while :; do sleep 1; done' "$APP_SCRATCH/server" "$root/up" \
  </dev/null >/dev/null 2>&1 &
server=$!
read -r _ <"$root/up"
ends() {
  # Its clean-up takes a moment (an unmount, say), which a second signal must not cut short.
  echo "cleaning $name" >"$APP_SCRATCH/started"
  sleep 0.5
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
  echo "step $2" >"$3/started"
  while :; do sleep 0.1; done' step "$root" "$name" "$APP_SCRATCH"
LEG
chmod +x "$scratch/leg"
cat >"$scratch/legs.sh" <<'LEGS'
legs() { leg "leg a" "$APP_SCRATCH/leg" a; leg "leg b" "$APP_SCRATCH/leg" b; }
LEGS
mkfifo "$scratch/started"
# The run's environment, whoever runs the test.
. "$(dirname "$0")/machine_standins.sh"
read -ra machine < <(machineStandIns "$scratch/machine")
sealed=(PATH="$scratch/machine:/usr/bin:/bin" "${machine[@]}" HOME="$scratch" LANG=C.UTF-8 CI=true
  APP_CI_LEGS="$scratch/legs.sh" APP_SCRATCH="$scratch")
exec 3<>"$scratch/started"

# Each row: the signal, whom it goes to (the run's process group, or the run alone), how the run is
# started (in a job of its own; or by a shell without job control, which has it ignore SIGINT), the
# status that the run must end with, and how many times the signal is sent (a second time 0.3 s
# after the first, as an impatient Ctrl-C, or, with "during-clean-up", once the leg cleans up).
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
  # What the fifo holds from before (a clean-up's line) goes, up to the step's start.
  said=
  until [ "$said" = "step a" ]; do
    read -r -t $((30 * scale)) -u 3 said || { echo "ci interrupt test: the leg's step did not start$case" >&2; exit 1; }
  done
  [ "$whom" = group ] && target=-$run || target=$run
  kill -s "$signal" -- "$target"
  case $times in
    2) sleep 0.3 ;;
    during-clean-up) read -r -t $((30 * scale)) -u 3 said || { echo "ci interrupt test: the leg did not clean up$case" >&2; exit 1; } ;;
  esac
  [ "$times" = 1 ] || kill -s "$signal" -- "$target" 2>/dev/null || true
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
  [ "$ran" = a ] || { echo "ci interrupt test: the legs that ran were '$ran', not 'a'$case" >&2; failed=1; }
  [ ! -s "$scratch/faults" ] || { echo "ci interrupt test: $(cat "$scratch/faults")$case" >&2; failed=1; }
  [ ! -e "$scratch/root-a" ] || { echo "ci interrupt test: leg a's root is left$case" >&2; failed=1; }
  left=$(scratchProcesses "$scratch")
  [ -z "$left" ] || { echo "ci interrupt test: processes of the legs are left$case: $(for pid in $left; do tr '\0' ' ' <"/proc/$pid/cmdline"; echo; done)" >&2; failed=1; }
  grep -q -x -F "leg a cleaned up" "$scratch/out" ||
    { echo "ci interrupt test: 'leg a cleaned up' is not in the run's output$case" >&2; failed=1; }
  [ ! -s "$scratch/machine/machine.log" ] ||
    { echo "ci interrupt test: the run would have changed the machine$case: $(cat "$scratch/machine/machine.log")" >&2; failed=1; }
  grep -q -x "== CI interrupted: the running leg stops and cleans up" "$scratch/err" ||
    { echo "ci interrupt test: the run does not say that it was interrupted$case: $(cat "$scratch/err")" >&2; failed=1; }
done <<'ROWS'
INT group as-a-job 130 1
TERM group as-a-job 143 1
TERM run as-a-job 143 1
INT run as-a-job 130 1
INT group ignoring-SIGINT 130 1
INT group as-a-job 130 2
INT group as-a-job 130 during-clean-up
TERM run as-a-job 143 during-clean-up
ROWS
[ "$failed" = 0 ] || exit 1
echo "ci interrupt test: SIGINT and SIGTERM stop the running leg after its clean-up, and the run, with the signal's status"
