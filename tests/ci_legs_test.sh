#!/usr/bin/env bash
# What CI runs, against what it says it runs and leaves out: .ci/run with its real legs, and the
# real tests/run-all, tests/run-in-root, tests/build-package and tests/run-as-user with their
# option parsing, their
# steps and their loop over the architectures, in a copy of the tree. Only the heavy steps are
# stand-ins (roots, chroot, dpkg-buildpackage, autopkgtest, cmake, ctest, clang-tidy, users, qemu),
# each recording what it was asked to do. Every package built must be checked with lintian and the
# package test; the architectures whose build-time tests run, the autopkgtests and Debian's QA must
# be what the run prints and says in its header; each release runs the tests that it must.
# Needs no root.
# Usage: ci_legs_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir -p "$tree/.ci" "$tree/tests" "$scratch/bin" "$scratch/home"
cp "$source/.ci/run" "$tree/.ci/"
cp "$source/tests/run-all" "$source/tests/run-in-root" "$source/tests/build-package" \
  "$source/tests/run-as-user" "$source/tests/package_checks.sh" "$tree/tests/"
cp -r "$source/debian" "$tree/"

# What the run must find done by a stand-in's name: each event is a line "WHERE WHAT...", WHERE
# being a release that tests/build-package builds for, RELEASE-root for tests/run-in-root's roots,
# host for this machine.
record() { echo "${APP_STUB_WHERE:-host} $*" >>"$APP_EVENTS"; }
archOf() { local name=${1##*/}; name=${name%.*}; echo "${name##*_}"; }
declare -f record archOf >"$scratch/record.sh"

cat >"$tree/tests/root.sh" <<'ROOT'
# A root is a folder of the scratch space, named for the script that made it.
root=
rootExits=()
rootMirror() { echo http://mirror.invalid/debian; }
rootOptions() { :; }
rootAtExit() { rootExits+=("$1"); }
rootCleanup() {
  local i
  for ((i = ${#rootExits[@]} - 1; i >= 0; i--)); do "${rootExits[i]}" || true; done
  [ -z "$root" ] || rm -rf "$root" "$root.where"
}
trap rootCleanup EXIT
rootMake() {
  root=$(mktemp -d "$APP_SCRATCH/root.XXXXXX")
  mkdir -p "$root/build" "$root/home/builder" "$root/etc"
  [ "${0##*/}" = run-in-root ] && echo "$1-root" >"$root.where" || echo "$1" >"$root.where"
}
ROOT
cat >"$tree/tests/binfmt.sh" <<'BINFMT'
binfmtBegin() { :; }
binfmtRelease() { :; }
binfmtEmulated() { [ "$1" != "$(dpkg --print-architecture)" ]; }
BINFMT
for script in host-install subids-root-first; do printf '#!/bin/sh\n' >"$tree/tests/$script"; done
for check in lintian_check.sh:lintian package_test.sh:package-test; do
  printf '#!/usr/bin/env bash\n. "$APP_SCRATCH/record.sh"\nrecord %s "$(archOf "$1")"\n' "${check#*:}" \
    >"$tree/tests/${check%:*}"
done
chmod +x "$tree/tests/"*

cat >"$scratch/bin/stub" <<'STUB'
#!/usr/bin/env bash
# Each heavy step: what it was asked to do goes to the events, with what its caller reads back.
set -euo pipefail
. "$APP_SCRATCH/record.sh"
package=$(sed -n '1s/ .*//p' "$APP_SOURCE/debian/changelog")
version=$(sed -n '1s/.*(\(.*\)).*/\1/p' "$APP_SOURCE/debian/changelog")
case ${0##*/} in
  chroot)
    root=$1
    shift
    export APP_STUB_WHERE
    APP_STUB_WHERE=$(cat "$root.where")
    case " $* " in
      *" dpkg --print-architecture "*) dpkg --print-architecture ;;
      # Unstable has no crossbuild-essential for loong64, a new port.
      *" apt-cache show --no-all-versions crossbuild-essential-loong64 "*) [ "$APP_STUB_WHERE" != sid ] && echo "Package: a cross compiler" ;;
      *" apt-cache show "*) echo "Package: a cross compiler" ;;
      *" apt-get install "*" libc6:"*)
        args=("$@")
        for ((i = 0; i < ${#args[@]}; i++)); do [ "${args[i]}" != --no-install-recommends ] || break; done
        record cross-install "${args[@]:i+1}" ;;
      *" dpkg-architecture "*) echo a-triplet ;;
      *" dpkg-buildpackage "*)
        args=("$@")
        for ((i = 0; i < ${#args[@]}; i++)); do [ "${args[i]}" != 'cd "$0" && exec "$@"' ] || folder=${args[i + 1]}; done
        arch=$(dpkg --print-architecture) how=
        for ((i = 0; i < ${#args[@]}; i++)); do
          case ${args[i]} in
            -a) arch=${args[i + 1]} ;;
            -Pnocheck) how+=" nocheck" ;;
            -R*) how+=" unhardened" ;;
          esac
        done
        [[ $folder != /tmp/elsewhere/* ]] || how+=" elsewhere"
        record build "$arch$how"
        # As a build daemon builds: in a network of its own, and HOME a folder that is not there.
        [ "${APP_STUB_NETWORK:-}" = own ] && [[ " $* " == *" HOME=/sbuild-nonexistent "* ]] ||
          record unsealed-build "$arch$how"
        for file in deb changes buildinfo; do : >"$root${folder%/*}/${package}_${version}_$arch.$file"; done
        if [[ $how != *nocheck* ]]; then
          for test in Environments/Scheduled.A runtime runtime_libgcc manpage examples; do
            echo "1/5 Test #1: $test ...   Passed    0.01 sec"
          done
          echo "100% tests passed, 0 tests failed out of 5"
        fi ;;
      *lintian_check.sh*) record lintian "$(archOf "${*: -1}")" ;;
      *package_test.sh*) record package-test "$(archOf "${*: -1}")" ;;
      *"reprotest --vary"*) record reprotest; echo "Reproduction successful" ;;
      *" piuparts --"*) record piuparts ;;
      *" tests/run-all "*)
        args=("$@")
        for ((i = ${#args[@]} - 1; i >= 0; i--)); do [ "${args[i]}" != run-all ] || break; done
        cd "$APP_TREE" && exec tests/run-all "${args[@]:i+1}" ;;
    esac ;;
  unshare)
    # A network of its own (unshare --net sh -c 'ip ... exec "$0" "$@"' COMMAND...); the user
    # namespace's check answers alone.
    [ "$1" = --net ] || exit 0
    shift 4
    APP_STUB_NETWORK=own exec "$@" ;;
  autopkgtest)
    args=("$@") names=()
    for ((i = 0; i < ${#args[@]}; i++)); do
      case ${args[i]} in
        -o) out=${args[i + 1]} ;;
        --release) APP_STUB_WHERE=${args[i + 1]} ;;
        --arch) arch=${args[i + 1]} ;;
        --test-name) names+=("${args[i + 1]}") ;;
      esac
    done
    mkdir -p "$out"
    name=${out##*/}
    record autopkgtest "$arch" "${name%-out}"
    ((${#names[@]})) || exit 0
    echo "@@@@@@@@@@@@@@@@@@@@ summary"
    for name in "${names[@]}"; do echo "$name SKIP exit status 77"; done
    exit 8 ;;
  cmake) [ "$1" != --build ] || record cmake-build "$3" ;;
  # Debian 12's arch-test knows no loong64 (2); armhf's programs it finds unrunnable here (1).
  arch-test) case $1 in loong64) exit 2 ;; armhf) exit 1 ;; esac ;;
  mmdebstrap)
    [[ " $* " == *" --format=tar "* ]] || exit 0
    arch=$(sed -n 's/.*--architectures=\([a-z0-9]*\).*/\1/p' <<<"$*")
    [[ " $* " == *" --skip=check/qemu "* ]] && record testbed "$arch" unchecked || record testbed "$arch" checked
    : >"${*: -2:1}" ;;
  ctest)
    args=() junit=
    while (($#)); do
      [ "$1" = --output-junit ] && { junit=$2; shift 2; continue; }
      args+=("$1")
      shift
    done
    [ -z "$junit" ] || echo '<testsuite tests="0"></testsuite>' >"$junit"
    record ctest "${args[1]}" "${args[@]:4}"
    [[ ${TMPDIR:-/tmp} == /tmp ]] && record ctest-tmpdir none || record ctest-tmpdir "$(stat -c %a "$TMPDIR")" ;;
  run-clang-tidy)
    folder=${2#build/}
    [[ ${*: -1} == *"|tests|"* || ${*: -1} == */tests/fuzz/ ]] && record clang-tidy "$folder" tests || record clang-tidy "$folder" program ;;
  dpkg-query) echo "install ok installed" ;;
  dpkg-buildpackage)
    record package
    : >"../${package}_${version}_amd64.deb"
    : >"../${package}_${version}_amd64.changes" ;;
  runuser)
    [[ $* != *"ctest --preset release"* ]] || record as-tester ctest
    [[ ! " $* " =~ \ TMPDIR=$APP_SCRATCH/home/app-tests\.[A-Za-z0-9]{6}/tmp\  ]] || record as-tester tmpdir-in-home ;;
  git)
    case $1 in
      clone) mkdir -p "${*: -1}" ;;
      archive) [ "$2" != -o ] || : >"$3" ;;
    esac ;;
  tar)
    args=("$@")
    folder=${args[-1]}
    if [ "$1" = -xzf ]; then
      name=${2##*/}
      name=${name%.orig.tar.gz}
      mkdir -p "$folder/${name/_/-}"
    else
      cat >/dev/null
      mkdir -p "$folder/debian"
    fi ;;
  id) [ "$1" = -u ] && echo 0 || [ -n "${APP_STUB_TESTER:-}" ] ;;
  getent) echo "$2:x:1000:1000::$APP_SCRATCH/home:/bin/sh" ;;
  useradd | userdel) record "${0##*/}" ;;
esac
STUB
chmod +x "$scratch/bin/stub"
for name in chroot mmdebstrap unshare autopkgtest arch-test cmake ctest run-clang-tidy dpkg-query \
  dpkg-buildpackage runuser git tar chown id getent useradd userdel; do
  ln -s stub "$scratch/bin/$name"
done

# What no stand-in above takes reaches these, which change nothing either.
. "$source/tests/machine_standins.sh"
read -ra machine < <(machineStandIns "$scratch/machine")
machineUntouched() {
  [ ! -s "$scratch/machine/machine.log" ] ||
    { echo "ci legs test: the run would have changed the machine: $(cat "$scratch/machine/machine.log")" >&2; exit 1; }
}

# ciRun EVENTS [VARIABLE=VALUE...]: .ci/run under the stand-ins, its output in $scratch/out.
ciRun() {
  local status=0 file=$1
  shift
  env -i PATH="$scratch/bin:$scratch/machine:/usr/bin:/bin" "${machine[@]}" HOME="$scratch/home" LANG=C.UTF-8 CI=true \
    APP_SCRATCH="$scratch" APP_SOURCE="$source" APP_TREE="$tree" APP_EVENTS="$file" "$@" \
    bash "$tree/.ci/run" >"$scratch/out" 2>&1 </dev/null || status=$?
  [ "$status" = 0 ] || { cat "$scratch/out"; echo "ci legs test: the run failed with $status" >&2; exit 1; }
  machineUntouched
}
# A normal user of that name who was there before the run is there after it, with their files;
# the run's own folder in the home goes.
echo theirs >"$scratch/home/app"
ciRun "$scratch/events.user" APP_STUB_TESTER=there
users=$(grep -E '^host user(add|del)$' "$scratch/events.user" || true)
[ -z "$users" ] || { echo "ci legs test: the run changed a user who was there before it: $users" >&2; exit 1; }
[ "$(cat "$scratch/home/app")" = theirs ] || { echo "ci legs test: the run lost the user's own files" >&2; exit 1; }
rm "$scratch/home/app"
left=$(ls -A "$scratch/home")
[ -z "$left" ] || { echo "ci legs test: the run left in the user's home: $left" >&2; exit 1; }
ciRun "$scratch/events"
events=$scratch/events
failed=0
has() { grep -q -x -F "$1" "$events" || { echo "ci legs test: not done: $1" >&2; failed=1; }; }
hasNot() { ! grep -q -x -E "$1" "$events" || { echo "ci legs test: done, and must not be: $(grep -x -E "$1" "$events" | head -1)" >&2; failed=1; }; }

# What the run prints that it leaves out.
noTests=$(sed -n 's/^- the build-time tests of \(.*\) under qemu:$/\1/p' "$scratch/out" | sed 's/,//g; s/ and / /')
[ -n "$noTests" ] || { echo "ci legs test: the run does not print whose build-time tests it leaves out" >&2; exit 1; }
noAutopkgtest=$(sed -n 's/^ *tests\/build-package //p' "$scratch/out" | grep -o -E -- '--autopkgtest [a-z0-9]+' |
  awk '{ print $2 }' | xargs)

# Every release architecture is built, and checked as installed would be; its build-time tests run
# unless the run says that it leaves them out.
native=$(dpkg --print-architecture)
for arch in amd64 arm64 armhf i386 loong64 ppc64el riscv64 s390x; do
  [ "$arch" != "$native" ] || continue
  grep -q -E "^[a-z]+ build $arch( nocheck)?$" "$events" || { echo "ci legs test: $arch is not built" >&2; failed=1; }
  if [[ " $noTests " == *" $arch "* ]]; then
    hasNot "[a-z]+ build $arch"
  else
    hasNot "[a-z]+ build $arch nocheck"
  fi
  [[ " $noAutopkgtest " == *" $arch "* ]] ||
    { echo "ci legs test: the run does not print that it leaves out $arch's autopkgtests" >&2; failed=1; }
  hasNot "[a-z]+ autopkgtest $arch .*"
done
# Each package built, lintian and the package test.
while read -r where _ arch _; do
  has "$where lintian $arch"
  has "$where package-test $arch"
done < <(grep -E '^[a-z]+ build [a-z0-9]+( nocheck)?$' "$events")

# The source package of Debian 12 and unstable: built with its tests, autopkgtest (also without the
# documentation on Debian 12's); the build from another folder, the second build and piuparts on
# unstable's alone, where reprotest builds in other folders.
for release in bookworm sid; do
  has "$release build $native"
  has "$release autopkgtest $native autopkgtest"
done
has "bookworm autopkgtest $native autopkgtest-nodoc"
has "sid reprotest"
has "sid build $native unhardened"
has "sid piuparts"
hasNot "[a-z]+ build $native nocheck elsewhere"
# Every package build as a build daemon's.
hasNot "[a-z]+ unsealed-build .*"
hasNot "bookworm (build $native unhardened|piuparts|reprotest)"

# This machine: clang-tidy on every source, each preset built and tested (the static PIE without
# the bars), the package; and the release tests as the normal user, who is made and removed.
for step in "clang-tidy release tests" "clang-tidy fuzz tests" "ctest release" "ctest static -LE e2e" \
  "ctest sanitize" "ctest fuzz" package "lintian $native" "package-test $native" "as-tester ctest" \
  "as-tester tmpdir-in-home" "ctest-tmpdir 755" useradd userdel; do
  has "host $step"
done
# Debian 13's and unstable's roots: clang-tidy on the program's sources, the release tests, the
# fuzzers built; Debian 13's package; not the static PIE, the sanitizers or the fuzzers' runs.
for where in trixie-root sid-root; do
  for step in "clang-tidy release program" "cmake-build release" "ctest release" "cmake-build fuzz"; do
    has "$where $step"
  done
  hasNot "$where (clang-tidy .* tests|clang-tidy fuzz .*|cmake-build (static|sanitize)|ctest (static|sanitize|fuzz).*)"
done
has "trixie-root package"
hasNot "sid-root package"
# run-all's tests run in a folder of its own, which its tests' unprivileged user gets through,
# never in the caller's /tmp.
bad=$(grep -E '^[a-z-]+ ctest-tmpdir ' "$events" | grep -v -E ' ctest-tmpdir 755$' || true)
[ -z "$bad" ] || { echo "ci legs test: tests run with a TMPDIR not run-all's own (mode 755): $bad" >&2; failed=1; }

[ "$failed" = 0 ] || { echo "== the events:" >&2; sort "$events" | uniq -c >&2; exit 1; }

# Each command that the run prints for what it leaves out, run as printed under the same
# stand-ins: one printed for an architecture's build-time tests builds it with them, and one that
# names --autopkgtest ARCH builds ARCH and runs its autopkgtests.
# Each printed command, with the heading that it stands under.
printed=$(awk '/^- / { heading = $0 } /^ +tests\/build-package / { sub(/^ +/, ""); print heading "\t" $0 }' \
  "$scratch/out" | awk -F '\t' '{ n = split($2, c, "; "); for (i = 1; i <= n; i++) print $1 "\t" c[i] }')
n=0
while IFS=$'\t' read -r heading command; do
  n=$((n + 1))
  : >"$scratch/events.$n"
  touch "$scratch/events.tests"
  read -ra words <<<"$command"
  (cd "$tree" && env -i PATH="$scratch/bin:$scratch/machine:/usr/bin:/bin" "${machine[@]}" HOME="$scratch/home" LANG=C.UTF-8 CI=true \
    APP_SCRATCH="$scratch" APP_SOURCE="$source" APP_TREE="$tree" APP_EVENTS="$scratch/events.$n" \
    "${words[@]}" >"$scratch/printed.$n" 2>&1 </dev/null) ||
    { cat "$scratch/printed.$n"; echo "ci legs test: the printed '$command' failed" >&2; failed=1; continue; }
  echo "$command" >"$scratch/command.$n"
  [[ $heading != "- the build-time tests of "* ]] || cat "$scratch/events.$n" >>"$scratch/events.tests"
done <<<"$printed"
for arch in $noTests; do
  grep -q -x -E "[a-z]+ build $arch" "$scratch/events.tests" ||
    { echo "ci legs test: no command printed for $arch's build-time tests runs them" >&2; failed=1; }
done
for ((i = 1; i <= n; i++)); do
  for arch in $(grep -o -E -- '--autopkgtest [a-z0-9]+' "$scratch/command.$i" | awk '{ print $2 }'); do
    grep -q -E "^[a-z]+ build $arch( nocheck)?$" "$scratch/events.$i" ||
      { echo "ci legs test: the printed '$(cat "$scratch/command.$i")' does not build $arch" >&2; failed=1; }
    grep -q -E "^[a-z]+ autopkgtest $arch " "$scratch/events.$i" ||
      { echo "ci legs test: the printed '$(cat "$scratch/command.$i")' runs no autopkgtest on $arch" >&2; failed=1; }
  done
done
# The cross compilers: crossbuild-essential-ARCH where the release has it, else the compilers for
# ARCH's triplet (the stand-in's "a-triplet").
while read -r where _ packages; do
  arch=$(grep -o -E 'libc6:[a-z0-9]+' <<<"$packages")
  arch=${arch#libc6:}
  if [ "$where $arch" = "sid loong64" ]; then
    expected="gcc-a-triplet g++-a-triplet"
  else
    expected="crossbuild-essential-$arch"
  fi
  [[ "$packages " == "$expected libc6:"* ]] ||
    { echo "ci legs test: $where's cross build for $arch installs $packages, not $expected" >&2; failed=1; }
done < <(cat "$events" "$scratch"/events.[0-9]* | grep -E '^[a-z]+ cross-install ')
# A testbed of an architecture that arch-test does not know (2) is made without mmdebstrap's qemu
# check, and one that it knows, runnable or not (1), with it.
for check in "loong64 unchecked" "armhf checked" "i386 checked"; do
  grep -q -h -E "^[a-z]+ testbed $check$" "$scratch"/events.[0-9]* ||
    { echo "ci legs test: no testbed $check: $(cat "$scratch"/events.[0-9]* | grep ' testbed ' | xargs)" >&2; failed=1; }
done
machineUntouched
[ "$failed" = 0 ] || exit 1
echo "ci legs test: each leg does what the run says, and leaves out what it prints, which its printed commands run"
