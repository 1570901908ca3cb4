# The processes of a test's stand-ins, for a test script that sources this file: each names the
# test's scratch folder on its command line. (A PID recorded earlier may have been given to another
# program since.)
#   scratchProcesses FOLDER  prints the PIDs of those still running (ended and not yet reaped, state
#                            Z, is ended)
#   scratchKill FOLDER       kills them, and waits up to 5 s for them to end

scratchProcesses() {
  local process
  for process in /proc/[0-9]*; do
    grep -q -F "$1" "$process/cmdline" 2>/dev/null || continue
    grep -q -E '^[0-9]+ \(.*\) Z' "$process/stat" 2>/dev/null || echo "${process#/proc/}"
  done
}

scratchKill() {
  local i left
  for ((i = 0; i < 50; i++)); do
    left=$(scratchProcesses "$1")
    [ -n "$left" ] || return 0
    kill -KILL $left 2>/dev/null || true
    sleep 0.1
  done
}
