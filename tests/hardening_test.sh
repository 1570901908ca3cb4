#!/usr/bin/env bash
# Reads the built program for the hardening that a plain build adds of its own, as the package
# test reads the packaged one: a PIE, read-only relocations bound at start, and, where it loads
# the C library, the stack protector's check. A static PIE carries the C library's own check
# whatever the program was compiled with, so that only the rest is read there.
# Usage: hardening_test.sh PROGRAM
set -euo pipefail
program=$1
command -v readelf >/dev/null || { echo "hardening test: missing readelf (apt-get install binutils)" >&2; exit 1; }
fail() { echo "hardening test: $program: $*" >&2; exit 1; }

# Each read whole before it is searched: grep -q ends at the first match, which under pipefail
# would fail the pipe.
header=$(readelf -hW "$program")
segments=$(readelf -lW "$program")
dynamic=$(readelf -dW "$program")
symbols=$(readelf --dyn-syms -W "$program")
grep -q 'Type: *DYN' <<<"$header" || fail "not a PIE"
grep -q GNU_RELRO <<<"$segments" || fail "no RELRO segment (-z relro)"
grep -q 'FLAGS_1.*NOW' <<<"$dynamic" || fail "not bound at start (-z now)"
protector=
if grep -q 'NEEDED.*\[libc\.so' <<<"$dynamic"; then
  grep -q ' UND __stack_chk_fail' <<<"$symbols" || fail "no stack protector (-fstack-protector-strong)"
  protector=", with the stack protector"
fi
echo "hardening test: $program is a PIE, bound now with read-only relocations$protector"
