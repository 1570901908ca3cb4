#!/usr/bin/env bash
# Measures what a run of the block costs: instructions counted by callgrind (repeatable on a busy
# machine) against /bin/true, instructions per byte of a large label, and peak memory.
set -euo pipefail
export LC_ALL=C  # so that ${#label} counts bytes
cd "$(dirname "$0")/.."

for tool in valgrind /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing (apt-get install valgrind time)" >&2; exit 1; }
done

cmake --preset release >/dev/null
cmake --build --preset release --target app >/dev/null
app=build/release/app

# Instructions that callgrind counts for one run of the command given.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

# About 100 KB of what labels hold: ASCII, markup, quotes, backslashes, ampersands, and two-,
# three- and four-byte characters.
chunk='Shell <b>R&D</b> "quoted" back\slash café €uro 😀 tab	end '
label=
while [ "${#label}" -lt 100000 ]; do label+=$chunk; done
bytes=${#label}

true_count=$(instructions /bin/true)
shell_count=$(instructions "$app" -name shell)
large_count=$(instructions "$app" -name "$label")
peak_shell=$(/usr/bin/time -f %M "$app" -name shell 2>&1 >/dev/null)
peak_large=$(/usr/bin/time -f %M "$app" -name "$label" 2>&1 >/dev/null)

echo "valgrind --tool=callgrind /bin/true:                $true_count instructions"
echo "valgrind --tool=callgrind $app -name shell:  $shell_count instructions"
awk -v a="$shell_count" -v b="$true_count" \
  'BEGIN { printf "render / true:                                      %.3f (target 0.4 at most)\n", a / b }'
awk -v a="$large_count" -v b="$shell_count" -v n="$bytes" \
  'BEGIN { printf "label of %d bytes:                              %.2f instructions per byte (target 10 at most)\n", n, (a - b) / n }'
echo "/usr/bin/time -f %M $app -name shell:        $peak_shell KiB peak (target 1024 at most)"
echo "/usr/bin/time -f %M $app -name <label>:      $peak_large KiB peak"
