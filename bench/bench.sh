#!/usr/bin/env bash
# Measures what a run of the block costs with real labels: instructions counted by callgrind
# (repeatable on a busy machine) against the floor of its kind, a program linked the same way
# (shared C library, PIE, hardened) that only writes the line, and against /bin/true; and peak
# memory. Measures the program of a plain build, the static PIE option, and, given the package,
# the program that it installs.
# Usage: bench/bench.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:+$(realpath "$1")}

for tool in valgrind /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install valgrind time)" >&2; exit 1; }
done

# Builds of their own, without the tests, so that their packages are not needed.
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DAPP_TESTS=OFF >/dev/null
cmake --build build/bench --target app bench_floor >/dev/null
cmake -S . -B build/bench-static -DCMAKE_BUILD_TYPE=Release -DAPP_TESTS=OFF -DAPP_STATIC=ON >/dev/null
cmake --build build/bench-static --target app >/dev/null
programs=("plain build:build/bench/app" "static PIE:build/bench-static/app")
if [ -n "$deb" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  dpkg-deb -x "$deb" "$scratch"
  programs+=("package:$(echo "$scratch"/usr/libexec/*/app)")
fi

# Instructions that callgrind counts for one run of the command given.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

true_count=$(instructions /bin/true)
floor_count=$(instructions build/bench/bench_floor)
printf '%-48s %9d instructions\n' "/bin/true" "$true_count"
printf '%-48s %9d instructions, %s of /bin/true\n' "floor (writes the line, linked as app)" \
  "$floor_count" "$(ratio "$floor_count" "$true_count")"
for entry in "${programs[@]}"; do
  what=${entry%%:*}
  app=${entry#*:}
  for label in shell 'R&D notes of the week'; do
    count=$(instructions "$app" -name "$label")
    printf '%-48s %9d instructions, %s of the floor (at most 1.4)\n' \
      "$what: app -name '$label'" "$count" "$(ratio "$count" "$floor_count")"
  done
  printf '%-48s %9s KiB peak\n' "$what: app -name shell" \
    "$(/usr/bin/time -f %M "$app" -name shell 2>&1 >/dev/null)"
done
printf '%-48s %9s KiB peak\n' "floor" \
  "$(/usr/bin/time -f %M build/bench/bench_floor 2>&1 >/dev/null)"
