# Programs of other architectures for a script that sources this file after tests/root.sh: qemu,
# registered with the kernel's binfmt_misc for the run, and every entry that the run added taken
# away again when the script ends, also on failure or interrupt (binfmt_misc is unmounted again
# where the run mounted it). One such script runs at a time; another waits. Needs root.
#   binfmtBegin ARCH...    mounts binfmt_misc, notes its entries, installs the machine's qemu and
#                          enables its entries; registers it for i386 where the kernel runs no
#                          i386 program (or APP_EMULATE_I386=1 asks for qemu there too)
#   binfmtEmulated ARCH    whether qemu runs ARCH's programs here
#   binfmtRelease ARCH...  once $root holds a release: where the machine's qemu is older than the
#                          release's own, registers the release's for each emulated ARCH, before
#                          the machine's (the kernel tries the newest entry first)
# APP_BINFMT_MACHINE is a folder that stands in for the machine's / (binfmt_misc and qemu), for
# tests/binfmt_test.sh.
binfmtMachine=${APP_BINFMT_MACHINE:-}
binfmt=$binfmtMachine/proc/sys/fs/binfmt_misc
binfmtMounted=
binfmtBefore=

# The entries and whether each is enabled: "NAME enabled" a line.
binfmtEntries() {
  local entry
  for entry in "$binfmt"/*; do
    case ${entry##*/} in register | status | '*') continue ;; esac
    echo "${entry##*/} $(head -1 "$entry")"
  done
}

binfmtRestore() {
  [ -e "$binfmt/register" ] || return 0
  local name state
  while read -r name state; do
    if ! grep -q "^$name " <<<"$binfmtBefore"; then
      echo -1 >"$binfmt/$name"
    elif ! grep -qx "$name $state" <<<"$binfmtBefore"; then
      # Enabled or disabled again, as it was.
      [ "$state" = enabled ] && echo 0 >"$binfmt/$name" || echo 1 >"$binfmt/$name"
    fi
  done < <(binfmtEntries)
  [ -z "$binfmtMounted" ] || umount "$binfmt"
}

# The kernel's own name for each architecture's processor, as qemu's programs are named.
binfmtCpu() {
  case $1 in
    amd64) echo x86_64 ;; i386) echo i386 ;; arm64) echo aarch64 ;; armhf) echo arm ;;
    ppc64el) echo ppc64le ;; s390x) echo s390x ;; riscv64) echo riscv64 ;; loong64) echo loongarch64 ;;
    *) echo "binfmt: no qemu known for $1" >&2; return 1 ;;
  esac
}

# Registers INTERPRETER for the programs whose first bytes, under MASK, are MAGIC (both in hex),
# with the flags of Debian's own entries: argv[0] kept, the program opened for qemu and its
# credentials taken from it, qemu opened now, so that it serves in every root and namespace.
binfmtRegister() {  # binfmtRegister NAME MAGIC MASK INTERPRETER
  printf ':%s:M::%s:%s:%s:POCF' "$1" "$(sed 's/../\\x&/g' <<<"$2")" "$(sed 's/../\\x&/g' <<<"$3")" \
    "$4" >"$binfmt/register"
}
binfmtI386Magic=7f454c4601010100000000000000000002000300
binfmtI386Mask=fffffffffffefe00fffffffffffffffffeffffff

# Whether an enabled entry takes i386 programs, or else the kernel runs them itself: a program of
# 96 bytes that only exits, with 0.
binfmtI386Taken=
binfmtKernelRunsI386() {
  [ "$(dpkg --print-architecture)" = amd64 ] || return 1
  local program status=0
  program=$(mktemp /var/tmp/i386.XXXXXX)
  local elf='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'  # identity: 32 bits, LSB
  elf+='\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'  # executable, 80386
  elf+='\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'
  elf+='\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'  # one segment
  elf+='\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
  elf+='\xb8\x01\x00\x00\x00\x31\xdb\xcd\x80\x90\x90\x90'  # exit(0)
  # shellcheck disable=SC2059  # the format is the program
  printf "$elf" >"$program"
  chmod 755 "$program"
  "$program" 2>/dev/null || status=$?
  rm -f "$program"
  return $status
}

binfmtBegin() {  # binfmtBegin ARCH...
  # One run at a time: each takes away at its end what it added, which another may still use. The
  # lock is on the folder of the roots, held until the script ends.
  exec 8</var/tmp
  flock -n 8 || { echo "binfmt: another run registers qemu; waiting until it ends"; flock 8; }
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" ||
      { echo "binfmt: the kernel has no binfmt_misc, through which qemu runs other architectures' programs" >&2; exit 1; }
    binfmtMounted=yes
  fi
  binfmtBefore=$(binfmtEntries)
  rootAtExit binfmtRestore
  tests/host-install qemu-user-static binfmt-support
  update-binfmts --enable >/dev/null 2>&1 || true
  [[ " $* " == *" i386 "* ]] || return 0
  local entry
  for entry in "$binfmt"/*; do
    grep -qx enabled "$entry" 2>/dev/null && grep -qx "magic $binfmtI386Magic" "$entry" &&
      binfmtI386Taken=yes
  done
  [ "$(dpkg --print-architecture)" != i386 ] || return 0
  if [ -n "$binfmtI386Taken" ]; then
    echo "qemu runs i386 programs here: an entry of binfmt_misc takes them"
  elif [ "${APP_EMULATE_I386:-}" = 1 ]; then
    echo "qemu runs i386 programs here, as APP_EMULATE_I386=1 asks"
  elif binfmtKernelRunsI386; then
    return 0
  else
    echo "the kernel runs no i386 program here: qemu runs them"
  fi
  binfmtRegister app-qemu-i386 $binfmtI386Magic $binfmtI386Mask "$binfmtMachine/usr/bin/qemu-i386-static"
  binfmtI386Taken=yes
}

binfmtEmulated() {  # binfmtEmulated ARCH
  [ "$1" != "$(dpkg --print-architecture)" ] && { [ "$1" != i386 ] || [ -n "$binfmtI386Taken" ]; }
}

binfmtRelease() {  # binfmtRelease ARCH...
  local arch cpu ours theirs emulated=() host
  for arch in "$@"; do
    ! binfmtEmulated "$arch" || emulated+=("$arch")
  done
  ((${#emulated[@]})) || return 0
  ours=$(dpkg-query -W -f='${Version}' qemu-user-static)
  theirs=$(chroot "$root" apt-cache show --no-all-versions qemu-user 2>/dev/null | sed -n 's/^Version: //p')
  [ -n "$theirs" ] && dpkg --compare-versions "$ours" lt "$theirs" || return 0
  # The release's qemu-user, whose programs are static: unpacked in the root, and opened by the
  # kernel when registered, so that it serves until the entry goes.
  chroot "$root" sh -c 'cd /var/tmp && apt-get download -q qemu-user' >/dev/null
  dpkg-deb -x "$root"/var/tmp/qemu-user_*.deb "$root/var/tmp/qemu"
  for arch in "${emulated[@]}"; do
    cpu=$(binfmtCpu "$arch")
    [ -x "$root/var/tmp/qemu/usr/bin/qemu-$cpu" ] && { [ "$arch" = i386 ] || [ -e "$binfmt/qemu-$cpu" ]; } ||
      { echo "binfmt: no qemu-$cpu for $arch, in the release's qemu-user or among the machine's entries" >&2; exit 1; }
    if [ "$arch" = i386 ]; then
      binfmtRegister "app-qemu-$cpu-new" $binfmtI386Magic $binfmtI386Mask "$root/var/tmp/qemu/usr/bin/qemu-$cpu"
    else
      host=$binfmt/qemu-$cpu
      binfmtRegister "app-qemu-$cpu-new" "$(sed -n 's/^magic //p' "$host")" \
        "$(sed -n 's/^mask //p' "$host")" "$root/var/tmp/qemu/usr/bin/qemu-$cpu"
    fi
  done
  echo "this machine's qemu ($ours) is older than $theirs of the release: that runs ${emulated[*]}"
}
