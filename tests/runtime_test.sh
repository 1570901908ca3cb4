#!/usr/bin/env bash
# Reads the built program for the libraries that it loads: the C library alone, never the C++
# runtime (libstdc++, libgcc_s), whose loading would cost a run ten times the rest of it. Where
# it finds one, it names the imported symbols that brought it. A build that asks for libstdc++'s
# own assertions (-D_GLIBCXX_ASSERTIONS, or g++ 15 and newer at -O0) gets the library back for
# them alone, by that choice: that is said, and passes.
# Usage: runtime_test.sh PROGRAM
set -euo pipefail
program=$1
for tool in readelf:binutils c++filt:binutils; do
  command -v "${tool%%:*}" >/dev/null || { echo "runtime test: missing ${tool%%:*} (apt-get install ${tool#*:})" >&2; exit 1; }
done
fail() { echo "runtime test: $program: $*" >&2; exit 1; }

needed=$(readelf -dW "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | xargs)
runtime=$(tr ' ' '\n' <<<"$needed" | grep -E '^(libstdc\+\+|libgcc_s)\.' | xargs || true)
if [ -z "$runtime" ]; then
  echo "runtime test: $program loads ${needed:-no shared library} and no C++ runtime"
  exit 0
fi
# The symbols that it imports from them: their versions are theirs (GLIBCXX_, CXXABI_, GCC_).
imports=$(readelf --dyn-syms -W "$program" |
  awk '$7 == "UND" && $8 ~ /@(GLIBCXX|CXXABI|GCC)_/ { sub(/@.*/, "", $8); print $8 }' | sort -u)
[ -n "$imports" ] || fail "loads $runtime, importing no symbol of its (a library linked by hand?)"
named=$(c++filt <<<"$imports" | paste -sd';' | sed 's/;/; /g')
if ! grep -q -v -x -E '_ZSt21__glibcxx_assert_failPKciS0_S0_' <<<"$imports"; then
  echo "runtime test: $program loads $runtime for libstdc++'s own assertions alone ($named), which this build's flags ask for (-D_GLIBCXX_ASSERTIONS, or g++ 15 and newer at -O0)"
  exit 0
fi
fail "loads $runtime, for: $named"
