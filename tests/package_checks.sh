# The checks that decide whether tests/build-package passes, for it to source: each reads what a
# step left (a build log, a tree, autopkgtest's status and output) and fails the script with a
# message on standard error where the step failed. tests/package_checks_test.sh runs them on
# small fixtures. They run the release's tools through the script's inRoot and asBuilder.
#   autopkgtests                  debian/tests/control's tests, a line each: the name, and
#                                 "skippable" where it may be skipped (it reads the documentation)
#   leftOut TESTS                 the tests of debian/tests/control that TESTS (a space-separated
#                                 list) leaves out, on one line
#   buildPackage LOG FOLDER ARG...  dpkg-buildpackage in FOLDER, as the builder builds (the
#                                 script's asBuildd), its output in LOG
#   builtQuiet LOG                no warning of the compiler or the linker in LOG
#   builtClean LOG                no warning, the tests' count of CTest in LOG, and each of the
#                                 package's own tests (packageTests) among those that ran
#   blhcClean LOG                 blhc finds every compiler and linker line of LOG hardened
#   sortedDebian TREE             wrap-and-sort -ast would rewrite nothing in TREE's debian/
#   treeClean PRISTINE TREE       TREE, cleaned, is PRISTINE, but for dpkg-source's .pc
#   piupartsClean LOG ARG...      piuparts with ARGs passes, its output in LOG
#   testsPassed LOG OUT STATUS    autopkgtest passed: its STATUS, its LOG's summary, OUT its output
#   docsSkipped LOG STATUS COUNT  the COUNT tests that read the documentation were all skipped
# unhardenedRules is the rules command of a build without any hardening.

autopkgtests() {
  awk 'BEGIN { RS = "" } {
         gsub(/\n[ \t]+/, " "); gsub(/,/, " "); n = split($0, lines, "\n"); name = ""; skip = ""
         for (i = 1; i <= n; i++) {
           if (lines[i] ~ /^Tests:/) { split(lines[i], words, " "); name = words[2] }
           if (lines[i] ~ /^Restrictions:.* skippable( |$)/) skip = " skippable"
         }
         if (name != "") print name skip }' debian/tests/control
}

leftOut() {  # leftOut TESTS
  autopkgtests | awk '{ print $1 }' | { grep -v -x -F -f <(tr ' ' '\n' <<<"$1") || true; } | xargs
}

# The log begins as a build daemon's does, with the build's DEB_BUILD_OPTIONS: blhc reads the jobs
# from it, and looks twice that many lines past CMake's "Building" line for its compiler line (10
# where the log names none, which a build of more jobs outruns: a false "NONVERBOSE BUILD").
buildPackage() {  # buildPackage LOG FOLDER DPKG-BUILDPACKAGE-ARGUMENT...
  local log=$1 folder=$2 options
  shift 2
  options="parallel=$(nproc)"
  echo "DEB_BUILD_OPTIONS=$options" >"$log"
  asBuildd "$folder" env DEB_BUILD_OPTIONS="$options" dpkg-buildpackage "$@" >>"$log" 2>&1 ||
    { tail -60 "$log"; echo "build-package: dpkg-buildpackage failed (above)" >&2; exit 1; }
}

builtQuiet() {  # builtQuiet LOG
  ! grep -E '\.(cpp|hpp):[0-9]+(:[0-9]+)?: warning:|ld: warning:' "$1" ||
    { echo "build-package: the build warns (above)" >&2; exit 1; }
}

# The tests that the package's build must run, of what it installs: the program (one of its
# GoogleTest suites stands for them), its link, its manual page and its example configuration. A
# slip in debian/rules or in the test list would leave one out unseen.
packageTests=(Environments/Scheduled runtime runtime_libgcc manpage examples)
builtClean() {  # builtClean LOG
  local test
  grep -E '^[0-9]+% tests passed' "$1" ||
    { echo "build-package: the package's build ran no test (${1##*/} has no CTest summary)" >&2; exit 1; }
  for test in "${packageTests[@]}"; do
    grep -q -E "Test +#[0-9]+: $test[ ./]" "$1" ||
      { echo "build-package: the package's build did not run its test $test (${1##*/})" >&2; exit 1; }
  done
  builtQuiet "$1"
}

blhcClean() {  # blhcClean LOG
  inRoot blhc --all "$1" || { echo "build-package: blhc finds flags missing in ${1##*/} (above)" >&2; exit 1; }
}

sortedDebian() {  # sortedDebian TREE
  local sorting
  sorting=$(asBuilder "$1" wrap-and-sort -ast --dry-run) ||
    { echo "build-package: wrap-and-sort failed" >&2; exit 1; }
  [ -z "$sorting" ] || { echo "$sorting"; echo "build-package: wrap-and-sort -ast would rewrite debian/" >&2; exit 1; }
}

# A port's build: dpkg turns hardening features off on some architectures.
unhardenedRules='make -f debian/rules DEB_BUILD_MAINT_OPTIONS=hardening=-all'

treeClean() {  # treeClean PRISTINE TREE
  local left
  left=$(diff -r -q -x .pc "$1" "$2") ||
    { echo "$left"; echo "build-package: debian/rules clean leaves the tree changed" >&2; exit 1; }
}

piupartsClean() {  # piupartsClean LOG PIUPARTS-ARGUMENT...
  local log=$1
  shift
  inRoot piuparts "$@" >"$log" 2>&1 ||
    { tail -40 "$log"; echo "build-package: piuparts failed (above)" >&2; exit 1; }
}

# The lines of the summary that ends autopkgtest's LOG, "NAME RESULT" each; none where it has none.
autopkgtestResults() { sed -n '/@@@@ summary/,$p' "$1" | sed 1d; }

# autopkgtest's 0. A test skipped (2) counts as a failure here, but for one that
# debian/tests/control keeps off the testbed's architecture. What each failed test reported is
# shown, since the testbed goes with the script.
testsPassed() {  # testsPassed LOG OUT STATUS
  local log=$1 out=$2 status=$3 results test
  results=$(autopkgtestResults "$log")
  grep -h -E 'as [a-z]+$|tests passed' "$out"/*-stdout 2>/dev/null || true
  [ "$status" -ne 0 ] || return 0
  [ "$status" -eq 2 ] && [ -n "$results" ] &&
    ! grep -q -v -E '^[^ ]+ +(PASS|SKIP Test declares architecture as not supported: )' <<<"$results" &&
    return 0
  tail -40 "$log"
  for test in $(awk '$2 == "FAIL" { print $1 }' <<<"$results"); do
    echo "== $test failed; its failures:"
    grep -a -h -A12 -E ': Failure$|C\+\+ exception|what\(\)|\*\*\*(Failed|Timeout|Exception)' \
      "$out/$test-stdout" "$out/$test-stderr" 2>/dev/null | head -150 || true
    # A script's own message, such as run-installed's count, is the end of its standard error.
    echo "== the end of $test's standard error:"
    tail -n 15 "$out/$test-stderr" 2>/dev/null || true
  done
  echo "build-package: autopkgtest exited with $status" >&2
  exit 1
}

# 8: no test passed or failed, every one having been skipped.
docsSkipped() {  # docsSkipped LOG STATUS COUNT
  local results
  results=$(autopkgtestResults "$1")
  [ "$2" -eq 8 ] && ! grep -q -v -E '^[^ ]+ +SKIP exit status 77' <<<"$results" &&
    [ "$(grep -c . <<<"$results")" -eq "$3" ] ||
    { tail -40 "$1"; echo "build-package: without the documentation, a test that reads it was not skipped (autopkgtest exited with $2)" >&2; exit 1; }
}
