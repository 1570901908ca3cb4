#!/usr/bin/env bash
# Measures what a run of the block costs with real labels: instructions counted by callgrind
# (repeatable on a busy machine) against the floor of its kind, a program linked the same way
# that only writes the line, and against /bin/true; and peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in valgrind /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install valgrind time)" >&2; exit 1; }
done

# A build of its own, without the tests, so that their packages are not needed.
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DAPP_TESTS=OFF >/dev/null
cmake --build build/bench --target app bench_floor >/dev/null
app=build/bench/app

# Instructions that callgrind counts for one run of the command given.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

true_count=$(instructions /bin/true)
floor_count=$(instructions build/bench/bench_floor)
printf '%-44s %8d instructions\n' "/bin/true" "$true_count"
printf '%-44s %8d instructions, %.3f of /bin/true\n' "floor (writes the line, linked as app)" \
  "$floor_count" "$(awk -v a="$floor_count" -v b="$true_count" 'BEGIN { print a / b }')"
for label in shell 'R&D notes of the week'; do
  count=$(instructions "$app" -name "$label")
  printf '%-44s %8d instructions, %.3f of the floor (at most 1.2), %.3f of /bin/true (at most 0.55)\n' \
    "app -name '$label'" "$count" \
    "$(awk -v a="$count" -v b="$floor_count" 'BEGIN { print a / b }')" \
    "$(awk -v a="$count" -v b="$true_count" 'BEGIN { print a / b }')"
done
printf '%-44s %8s KiB peak (at most 1024)\n' "app -name shell" \
  "$(/usr/bin/time -f %M "$app" -name shell 2>&1 >/dev/null)"
