#!/usr/bin/env bash
# tests/binfmt.sh on a machine that this test stands in: a binfmt_misc of its own, mounted in a
# user namespace (which kernels since 6.7 allow) below a folder that APP_BINFMT_MACHINE names, and
# stubs for what the script asks of the machine (the install of its qemu, update-binfmts, dpkg's
# version of it, the release's qemu-user in $root; whether the kernel runs i386 programs). Each
# row gives a before-state and a machine, and requires the entries and interpreters registered
# during the run, whether i386 is emulated, and exactly the before-state after the run, also after
# an interrupt. Needs no root; skipped where the kernel refuses binfmt_misc in a user namespace.
# Runs with APP_EMULATE_I386=1 (its CTest entry sets it): each row must seal its own value off
# from the caller's, and only a caller that sets it shows that they do.
# Usage: APP_EMULATE_I386=1 binfmt_test.sh SOURCE_DIR
set -euo pipefail
[ "${APP_EMULATE_I386:-}" = 1 ] ||
  { echo "binfmt test: run it with APP_EMULATE_I386=1, which its rows must not inherit" >&2; exit 1; }
source=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Why not, said as it is: a chroot, or a machine closed to user namespaces, makes none at all.
if ! unshare --user --map-root-user true 2>/dev/null; then
  if ischroot 2>/dev/null; then
    echo "binfmt test: skipped: in a chroot, where no user namespace can be made"
  else
    echo "binfmt test: skipped: no user namespace can be made here (closed to this user?)"
  fi
  exit 77
fi
unshare --user --map-root-user --mount sh -c "mount -t binfmt_misc binfmt_misc '$scratch'" 2>/dev/null ||
  { echo "binfmt test: skipped: this kernel mounts no binfmt_misc in a user namespace (Linux 6.7 does)"; exit 77; }

# The machine's tools, as the script finds them on PATH and as tests/host-install.
mkdir -p "$scratch/bin" "$scratch/project/tests"
cat >"$scratch/bin/register" <<'EOF'
#!/bin/sh
# register NAME MAGIC MASK INTERPRETER, as binfmt-support registers qemu's entries
printf ':%s:M::%s:%s:%s:OCF' "$1" "$(echo "$2" | sed 's/../\\x&/g')" "$(echo "$3" | sed 's/../\\x&/g')" "$4" \
  >"$APP_BINFMT_MACHINE/proc/sys/fs/binfmt_misc/register"
EOF
cat >"$scratch/bin/interpreter" <<'EOF'
#!/bin/sh
# interpreter PATH: a program that the kernel can open for an entry
printf '#!/bin/sh\nexit 1\n' >"$1" && chmod 755 "$1"
EOF
cat >"$scratch/bin/qemu-entries" <<'EOF'
#!/bin/sh
# The entries that installing the machine's qemu-user-static registers, for the release
# architectures, as Debian's qemu-user-static names them (/usr/share/binfmts/qemu-*): NAME MAGIC
# MASK a line.
mask=ffffffffffffff00fffffffffffffffffeffffff
echo qemu-aarch64 7f454c460201010000000000000000000200b700 $mask
echo qemu-arm 7f454c4601010100000000000000000002002800 $mask
echo qemu-loongarch64 7f454c4602010100000000000000000002000201 fffffffffffffffc00fffffffffffffffeffffff
echo qemu-ppc64le 7f454c4602010100000000000000000002001500 fffffffffffffffcfffffffffffffffffeffff00
echo qemu-riscv64 7f454c460201010000000000000000000200f300 $mask
echo qemu-s390x 7f454c4602020100000000000000000000020016 fffffffffffffffcfffffffffffffffffffeffff
EOF
cat >"$scratch/project/tests/host-install" <<'EOF'
#!/bin/sh
# The machine's qemu-user-static: installed once, when its entries are registered and enabled.
set -e
[ ! -e "$APP_BINFMT_MACHINE/installed" ] || exit 0
mkdir -p "$APP_BINFMT_MACHINE/usr/bin"
for name in qemu-i386 $(qemu-entries | cut -d ' ' -f 1); do interpreter "$APP_BINFMT_MACHINE/usr/bin/$name-static"; done
qemu-entries | while read -r name magic mask; do
  register "$name" "$magic" "$mask" "$APP_BINFMT_MACHINE/usr/bin/$name-static"
done
: >"$APP_BINFMT_MACHINE/installed"
EOF
cat >"$scratch/bin/update-binfmts" <<'EOF'
#!/bin/sh
# --enable: each of qemu's entries registered where it is not, and enabled.
set -e
[ "$1" = --enable ]
qemu-entries | while read -r name magic mask; do
  entry=$APP_BINFMT_MACHINE/proc/sys/fs/binfmt_misc/$name
  if [ -e "$entry" ]; then echo 1 >"$entry"
  else register "$name" "$magic" "$mask" "$APP_BINFMT_MACHINE/usr/bin/$name-static"; fi
done
EOF
cat >"$scratch/bin/dpkg" <<'EOF'
#!/bin/sh
[ "$1" != --print-architecture ] || { echo amd64; exit; }
exec /usr/bin/dpkg "$@"
EOF
cat >"$scratch/bin/dpkg-query" <<'EOF'
#!/bin/sh
echo "$MACHINE_QEMU"
EOF
cat >"$scratch/bin/chroot" <<'EOF'
#!/bin/sh
# The release's root: apt's version of qemu-user, and its download.
root=$1
shift
case "$*" in
  *apt-cache\ show*) [ -z "$RELEASE_QEMU" ] || echo "Version: $RELEASE_QEMU" ;;
  *apt-get\ download*) : >"$root/var/tmp/qemu-user_${RELEASE_QEMU#*:}_amd64.deb" ;;
  *) echo "chroot stub: $*" >&2; exit 1 ;;
esac
EOF
cat >"$scratch/bin/dpkg-deb" <<'EOF'
#!/bin/sh
[ "$1" = -x ] && [ -e "$2" ] || { echo "dpkg-deb stub: $*" >&2; exit 1; }
mkdir -p "$3/usr/bin"
for name in qemu-i386 $(qemu-entries | cut -d ' ' -f 1); do interpreter "$3/usr/bin/$name"; done
EOF
chmod 755 "$scratch/bin/"* "$scratch/project/tests/host-install"

# One row, inside its own user and mount namespace: the before-state made, the script run and the
# state read before, during and after.
cat >"$scratch/row.sh" <<'EOF'
set -euo pipefail
machine=$1 entries=$2 interrupt=$3 arches=$4
export APP_BINFMT_MACHINE=$machine
bm=$machine/proc/sys/fs/binfmt_misc
mount -t tmpfs tmpfs /var/tmp  # the script's lock, the namespace's own
state() {
  mountpoint -q "$bm" || { echo unmounted; return; }
  local entry
  for entry in "$bm"/*; do
    case ${entry##*/} in register | status) ;; *) echo "${entry##*/}"; cat "$entry" ;; esac
  done
}
mkdir -p "$bm" "$machine/usr/bin" "$machine/root/var/tmp"
[ "$entries" = unmounted ] || mount -t binfmt_misc binfmt_misc "$bm"
interpreter "$machine/usr/bin/other"
for entry in ${entries//,/ }; do
  case $entry in
    unmounted | none) ;;
    installed) (cd "$PROJECT" && tests/host-install qemu-user-static) ;;
    disabled) for name in qemu-aarch64 qemu-arm; do echo 0 >"$bm/$name"; done ;;
    unregistered) for name in qemu-aarch64 qemu-arm; do echo -1 >"$bm/$name"; done ;;
    i386) register qemu-i386 7f454c4601010100000000000000000002000300 \
      fffffffffffefe00fffffffffffffffffeffffff "$machine/usr/bin/other" ;;
    other) register other 4d5a ffff "$machine/usr/bin/other"
      register other-off 2321 ffff "$machine/usr/bin/other"; echo 0 >"$bm/other-off" ;;
    *) echo "binfmt test: no before-state $entry" >&2; exit 2 ;;
  esac
done
state >"$machine/before"
status=0
(cd "$PROJECT" && exec bash -c '
  set -euo pipefail
  . "$0/tests/root.sh"
  . "$0/tests/binfmt.sh"
  root=$APP_BINFMT_MACHINE/root
  binfmtKernelRunsI386() { [ "$KERNEL_I386" = yes ]; }
  binfmtBegin $2
  binfmtRelease $2
  for entry in "$binfmt"/*; do
    case ${entry##*/} in register | status) continue ;; esac
    who=$(sed -n "s|^interpreter $root/var/tmp/qemu/.*|release|p; s|^interpreter $APP_BINFMT_MACHINE/usr/bin/qemu-.*|machine|p; s|^interpreter .*|other|p" "$entry")
    echo "${entry##*/}:$(head -1 "$entry"):$who"
  done | LC_ALL=C sort | xargs >"$APP_BINFMT_MACHINE/during"
  for arch in $2; do binfmtEmulated $arch && echo $arch; done | xargs >"$APP_BINFMT_MACHINE/emulated"
  [ "$1" = no ] || kill -INT $$
  echo ended >"$APP_BINFMT_MACHINE/ended"' "$SOURCE" "$interrupt" "${arches//,/ }") >"$machine/out" 2>&1 || status=$?
echo "$status" >"$machine/status"
state >"$machine/after"
EOF

version() {  # version older|newer|-: a version of qemu, or none
  case $1 in older) echo 1:7.2+dfsg-7+deb12u18 ;; newer) echo 1:11.1.3+ds-1 ;; esac
}
failed=0
n=0
# Each row: the before-state (what binfmt_misc holds, from unmounted; "installed" is the machine's
# qemu, registered and enabled, then its entries disabled or unregistered, "i386" an entry of the
# machine's that takes i386 programs, "other" two of another program's, one disabled), whether
# the kernel runs i386 programs, APP_EMULATE_I386 (- unset), the machine's qemu and the
# release's (- none), an interrupt during the run, the architectures that the run asks for and
# those emulated, and the entries during the run (NAME:STATE:whose interpreter) besides the
# machine's qemu's, which every run has enabled. Where an entry of the machine's takes i386
# programs, the run's own comes first all the same: its qemu is opened now, and serves in a root.
machineQemu=$("$scratch/bin/qemu-entries" | sed 's/ .*/:enabled:machine/' | xargs)
while read -r entries kernel emulate ours theirs interrupt arches emulated during; do
  n=$((n + 1))
  machine=$scratch/machine-$n
  case="row $n ($entries; kernel runs i386: $kernel; APP_EMULATE_I386=$emulate; qemu $ours, release's $theirs; interrupted: $interrupt)"
  # SIGINT as from a terminal, whatever the caller ignores (a shell's background job ignores it).
  env_=(env --default-signal=INT -i "PATH=$scratch/bin:$PATH" "HOME=$scratch" LANG=C.UTF-8 "PROJECT=$scratch/project" "SOURCE=$source" "KERNEL_I386=$kernel"
    "MACHINE_QEMU=$(version "$ours")" "RELEASE_QEMU=$(version "$theirs")")
  [ "$emulate" = - ] || env_+=(APP_EMULATE_I386="$emulate")
  mkdir -p "$machine"
  "${env_[@]}" unshare --user --map-root-user --mount bash "$scratch/row.sh" "$machine" "$entries" \
    "$interrupt" "$arches" 2>"$machine/err" || { echo "binfmt test: $case: $(cat "$machine/err")" >&2; failed=1; continue; }
  status=$(cat "$machine/status")
  if [ "$interrupt" = yes ]; then
    { [ "$status" = 130 ] && [ ! -e "$machine/ended" ]; } ||
      { echo "binfmt test: $case: the run was not interrupted (status $status)" >&2; failed=1; }
  else
    [ "$status" = 0 ] || { echo "binfmt test: $case: the run failed: $(cat "$machine/out")" >&2; failed=1; continue; }
  fi
  [ "$(cat "$machine/emulated")" = "${emulated//,/ }" ] ||
    { echo "binfmt test: $case: qemu runs '$(cat "$machine/emulated")', not '${emulated//,/ }'" >&2; failed=1; }
  [ "$during" != - ] || during=
  during=$(echo "${during//,/ }" "$machineQemu" | xargs -n 1 | LC_ALL=C sort | xargs)
  [ "$(cat "$machine/during")" = "$during" ] ||
    { echo "binfmt test: $case: binfmt_misc held '$(cat "$machine/during")' during the run, not '$during'" >&2; failed=1; }
  cmp -s "$machine/before" "$machine/after" ||
    { echo "binfmt test: $case: binfmt_misc is not left as it was:" >&2; diff "$machine/before" "$machine/after" >&2; failed=1; }
done <<'ROWS'
unmounted no - older newer no i386,arm64 i386,arm64 app-qemu-aarch64-new:enabled:release,app-qemu-i386-new:enabled:release,app-qemu-i386:enabled:machine
unmounted no - older newer yes i386,arm64 i386,arm64 app-qemu-aarch64-new:enabled:release,app-qemu-i386-new:enabled:release,app-qemu-i386:enabled:machine
none yes - newer older no i386,arm64 arm64 -
none yes 1 newer - no i386,arm64 i386,arm64 app-qemu-i386:enabled:machine
installed yes - older newer no i386,arm64 arm64 app-qemu-aarch64-new:enabled:release
installed,disabled,other yes - newer newer no i386,arm64 arm64 other-off:disabled:other,other:enabled:other
installed,disabled no - older newer yes i386,arm64 i386,arm64 app-qemu-aarch64-new:enabled:release,app-qemu-i386-new:enabled:release,app-qemu-i386:enabled:machine
installed,unregistered,i386 no - newer older no i386,arm64 i386,arm64 app-qemu-i386:enabled:machine,qemu-i386:enabled:other
none yes - older newer no i386,arm64,armhf,loong64,ppc64el,riscv64,s390x arm64,armhf,loong64,ppc64el,riscv64,s390x app-qemu-aarch64-new:enabled:release,app-qemu-arm-new:enabled:release,app-qemu-loongarch64-new:enabled:release,app-qemu-ppc64le-new:enabled:release,app-qemu-riscv64-new:enabled:release,app-qemu-s390x-new:enabled:release
ROWS
[ "$failed" = 0 ] || exit 1
echo "binfmt test: $n before-states and machines: each run registered what it needed, and left binfmt_misc as it was"
