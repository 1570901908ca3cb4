# Makes a fresh Debian root for a test script that sources this file, and removes it when the script
# ends, also on failure. Needs root.
#   rootMirror            prints the mirror of this machine's own release, from its apt sources
#   rootMake RELEASE ARGS makes a root of RELEASE in $root with mmdebstrap and its ARGS, binds
#                         /proc, /sys, /dev and /dev/pts in and mounts a tmpfs on /dev/shm
#   rootOptions RELEASE   prints the mmdebstrap options that every root of RELEASE takes
#   rootAtExit FUNCTION   has the script's end call FUNCTION before the root goes (the last one
#                         named first), also on failure or interrupt (SIGINT, SIGTERM), once the
#                         step that was running has ended
# APP_ROOTS names another folder than /var/tmp for the roots (tests/scripts_stop_test.sh).
[ "$(id -u)" -eq 0 ] || { echo "${0##*/}: making a root needs root" >&2; exit 1; }

# One-line or deb822 sources. On testing and unstable (debian_version forky/sid) os-release names
# the next release, where the sources may name testing, sid or unstable.
rootMirror() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  [[ $(cat /etc/debian_version 2>/dev/null) != */sid ]] || codename+="|testing|sid|unstable"
  shopt -s nullglob
  awk -v c="^($codename)\$" '
    FILENAME ~ /\.sources$/ && /^URIs:/ { uri = $2 }
    FILENAME ~ /\.sources$/ && /^Suites:/ { for (i = 2; i <= NF; i++) if ($i ~ c) { print uri; exit } }
    FILENAME !~ /\.sources$/ && $1 == "deb" { sub(/ \[[^]]*\]/, ""); if ($3 ~ c) { print $2; exit } }
    ' /dev/null /etc/apt/sources.lis[t] /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources
  shopt -u nullglob
}

# A mirror's copy of a moving suite can be older than its Release file's Valid-Until, which apt
# then refuses; the option stays in the root, and in a tarball made for autopkgtest.
rootOptions() {
  case $1 in
    sid | unstable | testing) echo '--aptopt=Acquire::Check-Valid-Until "false"' ;;
  esac
}

root=
rootMounts=()
rootExits=()
rootAtExit() { rootExits+=("$1"); }
rootCleanup() {
  local i
  for ((i = ${#rootExits[@]} - 1; i >= 0; i--)); do "${rootExits[i]}" || true; done
  for ((i = ${#rootMounts[@]} - 1; i >= 0; i--)); do
    umount "${rootMounts[i]}" 2>/dev/null || umount -l "${rootMounts[i]}"
  done
  [ -z "$root" ] || rm -rf --one-file-system "$root" "$root.log"
}
# A child forked for a command holds the script's traps until it runs the command, and a signal to
# the group reaches it too: the clean-up is the script's own process's alone.
trap '[ "$BASHPID" != $$ ] || rootCleanup' EXIT
# On an interrupt the running step ends first (it has the signal too, and mmdebstrap takes its own
# mounts of the root away), then the clean-up runs.
trap 'exit 130' INT
trap 'exit 143' TERM

rootMountIn() {  # rootMountIn TARGET MOUNT-ARGUMENTS...
  local target=$root$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
  rootMounts+=("$target")
  # Where mounts are shared, what is mounted below a bound /dev would reach the machine's own.
  mount --make-private "$target"
}

rootMake() {  # rootMake RELEASE MMDEBSTRAP-ARGUMENTS...
  local release=$1 mirror start
  shift
  tests/host-install mmdebstrap
  mirror=$(rootMirror)
  [ -n "$mirror" ] || { echo "${0##*/}: no mirror in the apt sources" >&2; exit 1; }
  # A root, with what the tests build and install in it, takes up to about 4 GB.
  local roots=${APP_ROOTS:-/var/tmp} free
  free=$(df -P -B1G "$roots" | awk 'NR == 2 { print $4 }')
  [ "$free" -ge 5 ] || { echo "${0##*/}: a root needs 5 GB free in $roots, which has $free GB" >&2; exit 1; }
  root=$(mktemp -d "$roots/app-root.XXXXXX")
  chmod 755 "$root"  # the root's own /: the tests' unprivileged user must get through it
  echo "== a fresh $release root from $mirror"
  start=$SECONDS
  local options=()
  mapfile -t options < <(rootOptions "$release")
  mmdebstrap --quiet "${options[@]}" "$@" "$release" "$root" "$mirror" >"$root.log" 2>&1 ||
    { tail -20 "$root.log"; rm -f "$root.log"; exit 1; }
  rm -f "$root.log"
  echo "the root took $((SECONDS - start)) s"
  rootMountIn /proc --bind /proc
  rootMountIn /sys --bind /sys
  rootMountIn /dev --bind /dev
  rootMountIn /dev/pts --bind /dev/pts
  # A bound /dev has no usable /dev/shm, where sway and grim keep their buffers.
  rootMountIn /dev/shm -t tmpfs -o mode=1777 tmpfs
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}
