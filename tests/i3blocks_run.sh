# What the tests that run the real i3blocks share; a test script sources it after defining
# fail(). It sets i3blocks (APP_I3BLOCKS, or /usr/bin/i3blocks) and exits with 77 where that is not
# installed, unless CI or APP_REQUIRE_PEERS is set, where it fails; it makes $scratch, removed with
# every i3blocks that it ran when the script ends; and it defines the functions below.
i3blocks=${APP_I3BLOCKS:-/usr/bin/i3blocks}
if [ ! -x /usr/bin/i3blocks ]; then
  [ -z "${CI:-}${APP_REQUIRE_PEERS:-}" ] || fail "missing: /usr/bin/i3blocks (apt-get install i3blocks)"
  echo "${0##*/}: skipped: missing /usr/bin/i3blocks (apt-get install i3blocks)"
  exit 77
fi
scratch=$(mktemp -d)
running=
cleanUp() {
  [ -z "$running" ] || { kill "$running" 2>/dev/null; wait "$running" 2>/dev/null || true; }
  rm -rf "$scratch"
}
trap cleanUp EXIT

# startI3blocks CONFIG: starts i3blocks on CONFIG, in $scratch with $scratch/bin first in PATH, its
# standard output and error in $scratch/out and err, and its standard input the FIFO
# $scratch/clicks, which stays open, as a bar's pipe does: i3blocks reads the clicks from it.
startI3blocks() {
  : >"$scratch/out"
  : >"$scratch/err"
  rm -f "$scratch/clicks"
  mkfifo "$scratch/clicks"
  (cd "$scratch" && exec env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch" \
    "$i3blocks" -c "$1" <>"$scratch/clicks" >"$scratch/out" 2>"$scratch/err") &
  running=$!
  started=$SECONDS
}

# waitFor FILE TEXT: returns once $scratch/FILE holds TEXT; fails, with what i3blocks wrote, where
# i3blocks ends first or 10 s (times APP_TIME_SCALE) have gone since it started.
waitFor() {
  local file=$1 text=$2 limit=$((10 * ${APP_TIME_SCALE:-1}))
  until grep -q -F -- "$text" "$scratch/$file" 2>/dev/null; do
    kill -0 "$running" 2>/dev/null ||
      fail "i3blocks ended before $file held '$text'; it wrote: $(cat "$scratch/out" "$scratch/err")"
    ((SECONDS - started < limit)) ||
      fail "$file did not hold '$text' within $limit s; i3blocks wrote: $(cat "$scratch/out" "$scratch/err")"
    sleep 0.1
  done
}

stopI3blocks() {
  kill "$running"
  wait "$running" 2>/dev/null || true
  running=
}

# runI3blocks CONFIG STREAM TEXT: runs i3blocks on CONFIG until its standard output or error
# (STREAM, out or err) holds TEXT.
runI3blocks() {
  startI3blocks "$1"
  waitFor "$2" "$3"
  stopI3blocks
}
