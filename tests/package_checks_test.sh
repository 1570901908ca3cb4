#!/usr/bin/env bash
# The checks of tests/build-package (tests/package_checks.sh) on small fixtures, without building a
# package: each row runs one check and requires it to pass or to fail, and what its output must
# and must not say. The release's blhc, wrap-and-sort and dpkg-buildflags run here as
# build-package runs them in its root; piuparts and dpkg-buildpackage are stand-ins. Exits with 77
# where those tools are missing, unless CI or APP_REQUIRE_PEERS is set.
# Usage: package_checks_test.sh SOURCE_DIR
set -euo pipefail
source=$(cd "$1" && pwd)
for tool in blhc wrap-and-sort dpkg-buildflags; do
  # wrap-and-sort is Debian's python3's, with python3-debian.
  command -v "$tool" >/dev/null && { [ "$tool" != wrap-and-sort ] || /usr/bin/python3 -c 'import debian' 2>/dev/null; } &&
    continue
  [ -z "${CI:-}${APP_REQUIRE_PEERS:-}" ] ||
    { echo "package checks test: missing $tool (apt-get install blhc devscripts python3-debian dpkg-dev)" >&2; exit 1; }
  echo "package checks test: skipped: no $tool here (apt-get install blhc devscripts python3-debian dpkg-dev)"
  exit 77
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# The script's root is this machine here, and its builder this user.
inRoot() { "$@"; }
asBuilder() { (cd "$1" && shift && "$@"); }
asBuildd() { asBuilder "$@"; }
. "$source/tests/package_checks.sh"

mkdir bin
cat >bin/piuparts <<'EOF'
#!/bin/sh
echo "piuparts stand-in: $*"
[ -z "$PIUPARTS_FAILS" ] || { echo "ERROR: FAIL: Installation and purging test."; exit 1; }
EOF
# dpkg-buildpackage's output: a CMake build of 16 jobs, whose compiler lines come 16 lines after
# their "Building" lines, all with the release's hardening flags.
cat >bin/dpkg-buildpackage <<'EOF'
#!/bin/sh
[ -z "$BUILD_FAILS" ] || { echo "make: *** [debian/rules:9: binary] Error 2"; exit 2; }
echo "dpkg-buildpackage: info: host architecture $(dpkg --print-architecture)"
cxx="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -fPIE"
for i in $(seq 16); do echo "[ $i%] Building CXX object CMakeFiles/app.dir/f$i.cpp.o"; done
for i in $(seq 16); do echo "/usr/bin/c++ $cxx -o CMakeFiles/app.dir/f$i.cpp.o -c /build/f$i.cpp"; done
echo "/usr/bin/c++ $cxx -fPIE -pie $(dpkg-buildflags --get LDFLAGS) CMakeFiles/app.dir/f1.cpp.o -o app"
EOF
printf '#!/bin/sh\necho 16\n' >bin/nproc
chmod 755 bin/*
PATH=$scratch/bin:$PATH
export DEB_BUILD_MAINT_OPTIONS=hardening=+all

# The fixtures.
mkdir tree
buildPackage built.log tree -us -uc
sed '2,${/f3\.cpp$/s/ -fstack-protector-strong//}' built.log >unhardened.log
sed 1d built.log >headless.log
for test in Environments/Scheduled.Writes runtime runtime_libgcc manpage examples; do
  printf '    Start  9: %s\n 9/120 Test   #9: %s ......   Passed    0.01 sec\n' "$test" "$test"
done >tested.log
printf '100%% tests passed, 0 tests failed out of 120\n' >>tested.log
grep -v ' examples ' tested.log >untested.log
{ cat tested.log; printf '/build/f.cpp:3:5: warning: unused variable\n'; } >warned.log
printf '/usr/bin/ld: warning: f.o: missing .note.GNU-stack section\n' >linked.log

mkdir -p sorted/debian unsorted/debian
printf 'Source: app\nBuild-Depends:\n libgtest-dev,\n zlib1g-dev,\n\nPackage: app\nArchitecture: any\nDepends:\n tmux,\n' \
  >sorted/debian/control
printf 'Source: app\nBuild-Depends: zlib1g-dev, libgtest-dev\n\nPackage: app\nArchitecture: any\nDepends:\n tmux,\n' \
  >unsorted/debian/control

mkdir -p pristine/debian
echo 'int main() {}' >pristine/main.cpp
: >pristine/debian/rules
cp -r pristine patched && mkdir patched/.pc && : >patched/.pc/applied-patches
cp -r pristine built && mkdir built/obj-x86_64-linux-gnu
cp -r pristine changed && echo '// built' >>changed/main.cpp

# The real debian/rules, with a target that prints the flags of the build that it runs.
mkdir -p rules/debian
{ cat "$source/debian/rules"; printf '\nprint-flags:\n\t@dpkg-buildflags --get CXXFLAGS\n'; } >rules/debian/rules
hardened=$(cd rules && make -s -f debian/rules print-flags)
unhardened=$(cd rules && $unhardenedRules -s print-flags)

# autopkgtest's logs: LOG ends in its summary (of lines "NAME RESULT"), OUT holds each test's output.
autopkgtestRun() {  # autopkgtestRun NAME SUMMARY-LINE...: no summary line, no summary
  local name=$1
  shift
  mkdir -p "$name-out"
  echo "autopkgtest [12:00:00]: starting" >"$name.log"
  ((!$#)) || { echo "autopkgtest [12:00:01]: @@@@@@@@@@@@@@@@@@@@ summary"; printf '%s\n' "$@"; } >>"$name.log"
}
autopkgtestRun passed "program              PASS" "manual               PASS"
autopkgtestRun unsupported "program              PASS" "i3bar                SKIP Test declares architecture as not supported: i386"
autopkgtestRun skipped "program              PASS" "manual               SKIP exit status 77"
autopkgtestRun failed "program              FAIL non-zero exit status 1" "manual               PASS"
echo "block_test.cpp:31: Failure" >failed-out/program-stdout
echo "manual: the page shows" >failed-out/manual-stdout
echo "run-installed: 1 of 12 tests failed" >failed-out/program-stderr
autopkgtestRun broken
autopkgtestRun nodoc "manual               SKIP exit status 77" "readme               SKIP exit status 77"
autopkgtestRun nodocFailed "manual               SKIP exit status 77" "readme               FAIL non-zero exit status 1"

mkdir -p control/debian/tests
cat >control/debian/tests/control <<'EOF'
Tests: program
Depends: @

Tests: manual
Depends: @, man-db
Restrictions: allow-stderr,
 skippable

Tests: i3bar
Depends: @, i3-wm
Architecture: amd64 arm64
EOF

failed=0
# Each row: the check, as build-package calls it; pass or fail; a text that its output must hold,
# and one that it must not (- for none), split by "#".
while IFS='#' read -r command expect must mustNot; do
  status=0
  output=$( (eval "$command") 2>&1) || status=$?
  [ "$status" = 0 ] && got=pass || got=fail
  [ "$got" = "$expect" ] || { echo "package checks test: '$command' should $expect, and did not: $output" >&2; failed=1; continue; }
  [ "$must" = - ] || grep -q -F -- "$must" <<<"$output" ||
    { echo "package checks test: '$command' did not say '$must': $output" >&2; failed=1; }
  [ "$mustNot" = - ] || ! grep -q -F -- "$mustNot" <<<"$output" ||
    { echo "package checks test: '$command' said '$mustNot': $output" >&2; failed=1; }
done <<'ROWS'
blhcClean built.log#pass#-#-
blhcClean unhardened.log#fail#blhc finds flags missing in unhardened.log#-
blhcClean headless.log#fail#NONVERBOSE BUILD#-
BUILD_FAILS=yes buildPackage failing.log tree -us -uc#fail#dpkg-buildpackage failed#-
builtClean tested.log#pass#-#-
builtClean untested.log#fail#did not run its test examples#-
builtClean headless.log#fail#has no CTest summary#-
builtClean warned.log#fail#the build warns#-
builtQuiet linked.log#fail#the build warns#-
sortedDebian sorted#pass#-#-
sortedDebian unsorted#fail#would rewrite debian/#-
treeClean pristine patched#pass#-#-
treeClean pristine built#fail#Only in built: obj-x86_64-linux-gnu#-
treeClean pristine changed#fail#leaves the tree changed#-
piupartsClean piuparts.log app.deb#pass#-#-
PIUPARTS_FAILS=yes piupartsClean piuparts.log app.deb#fail#piuparts failed#-
testsPassed passed.log passed-out 0#pass#-#-
testsPassed unsupported.log unsupported-out 2#pass#-#-
testsPassed skipped.log skipped-out 2#fail#autopkgtest exited with 2#-
testsPassed failed.log failed-out 4#fail#== program failed; its failures:#== manual failed
testsPassed failed.log failed-out 4#fail#run-installed: 1 of 12 tests failed#-
testsPassed failed.log failed-out 4#fail#block_test.cpp:31: Failure#-
testsPassed broken.log broken-out 16#fail#autopkgtest exited with 16#-
testsPassed broken.log broken-out 2#fail#autopkgtest exited with 2#-
testsPassed passed.log passed-out 12#fail#autopkgtest exited with 12#-
testsPassed passed.log passed-out 16#fail#autopkgtest exited with 16#-
docsSkipped nodoc.log 8 2#pass#-#-
docsSkipped nodoc.log 8 3#fail#a test that reads it was not skipped#-
docsSkipped nodocFailed.log 4 2#fail#a test that reads it was not skipped#-
docsSkipped passed.log 0 2#fail#a test that reads it was not skipped#-
(cd control && autopkgtests | xargs) | grep -x 'program manual skippable i3bar'#pass#-#-
(cd control && leftOut 'program manual')#pass#i3bar#program
(cd control && leftOut 'i3bar') | grep -x 'program manual'#pass#-#-
[ -z "$(cd control && leftOut 'program manual i3bar')" ]#pass#-#-
grep -q -e -fstack-protector <<<"$hardened"#pass#-#-
! grep -e -fstack-protector -e -fcf-protection <<<"$unhardened"#pass#-#-
ROWS
[ "$failed" = 0 ] || exit 1
echo "package checks test: each check passes what it should and fails what it should, saying why"
