#!/usr/bin/env bash
# Measures what a run of the block costs with real labels: instructions counted by callgrind
# (repeatable on a busy machine) against the floor of its form, a C++ program linked the same way
# that only builds the line in a string and writes it, and against /bin/true; and peak memory.
# Measures three forms: the program as Debian builds it (dpkg-buildflags alone, the shared C++
# library), a plain build (libstdc++ linked in) and the static PIE option; and, given the package,
# the program that it installs, against the floor of the first form.
# Usage: bench/bench.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:+$(realpath "$1")}

for tool in valgrind /usr/bin/time dpkg-buildflags; do
  command -v "$tool" >/dev/null ||
    { echo "bench: $tool is missing (apt-get install valgrind time dpkg-dev)" >&2; exit 1; }
done

# Builds of their own, without the tests, so that their packages are not needed.
build() {  # build FOLDER CMAKE_OPTION...
  local folder=$1
  shift
  cmake -S . -B "$folder" -DAPP_TESTS=OFF "$@" >/dev/null
  cmake --build "$folder" --target app bench_floor >/dev/null
}
# As debian/rules builds it: the flags of dpkg-buildflags, CMake's build type None.
(
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all
  eval "$(dpkg-buildflags --export=sh)"
  build build/bench-debian -DCMAKE_BUILD_TYPE=None -DAPP_OWN_FLAGS=OFF
)
build build/bench -DCMAKE_BUILD_TYPE=Release
build build/bench-static -DCMAKE_BUILD_TYPE=Release -DAPP_STATIC=ON
program=i3blocks-tmux-launcher
forms=("as Debian builds it:build/bench-debian" "plain build:build/bench" "static PIE:build/bench-static")
if [ -n "$deb" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  dpkg-deb -x "$deb" "$scratch"
  forms+=("package:build/bench-debian:$scratch/usr/bin/$program")
fi

# Instructions that callgrind counts for one run of the command given.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null; }

printf '%-52s %9d instructions\n' "/bin/true" "$(instructions /bin/true)"
for entry in "${forms[@]}"; do
  IFS=: read -r what folder app <<<"$entry"
  app=${app:-$folder/$program}
  floor=$(instructions "$folder/bench_floor" -name shell)
  printf '%-52s %9d instructions, %s KiB peak\n' "$what: the floor" "$floor" \
    "$(peak "$folder/bench_floor" -name shell)"
  for label in shell 'R&D notes of the week'; do
    count=$(instructions "$app" -name "$label")
    printf '%-52s %9d instructions, %s of the floor\n' \
      "$what: -name '$label'" "$count" "$(ratio "$count" "$floor")"
  done
  printf '%-52s %9s KiB peak\n' "$what: -name shell" "$(peak "$app" -name shell)"
done
