# What the tests that run the real i3blocks share; a test script sources it after defining
# fail(). It sets i3blocks (APP_I3BLOCKS, or /usr/bin/i3blocks) and exits with 77 where that is not
# installed, unless CI or APP_REQUIRE_PEERS is set, where it fails; it makes $scratch, removed with
# every i3blocks that it ran when the script ends; and it defines runI3blocks.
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

# runI3blocks CONFIG STREAM TEXT: runs i3blocks on CONFIG, in $scratch with $scratch/bin first in
# PATH, until its standard output or error ($scratch/out or err: STREAM, out or err) holds TEXT;
# fails, with what it wrote, where it does not within 10 s (times APP_TIME_SCALE).
runI3blocks() {
  local config=$1 stream=$2 text=$3 limit=$((10 * ${APP_TIME_SCALE:-1})) start=$SECONDS
  : >"$scratch/out"
  : >"$scratch/err"
  # Standard input a pipe that stays open, as a bar's is: i3blocks reads the clicks from it.
  rm -f "$scratch/clicks"
  mkfifo "$scratch/clicks"
  (cd "$scratch" && exec env -i PATH="$scratch/bin:/usr/bin:/bin" HOME="$scratch" \
    "$i3blocks" -c "$config" <>"$scratch/clicks" >"$scratch/out" 2>"$scratch/err") &
  running=$!
  until grep -q -F -- "$text" "$scratch/$stream"; do
    kill -0 "$running" 2>/dev/null ||
      fail "i3blocks ended before its standard $stream held '$text'; it wrote: $(cat "$scratch/out" "$scratch/err")"
    ((SECONDS - start < limit)) ||
      fail "i3blocks' standard $stream did not hold '$text' within $limit s; it wrote: $(cat "$scratch/out" "$scratch/err")"
    sleep 0.1
  done
  kill "$running"
  wait "$running" 2>/dev/null || true
  running=
}
