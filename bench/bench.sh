#!/usr/bin/env bash
# Measures what a run of the block costs with real labels, beside its peers: /bin/true, the floor
# of each form (bench/floor.cpp: a program linked the same way that only builds the line and
# writes it) and a shell blocklet doing the same job (bench/blocklet.sh, run by dash). For each:
# instructions counted by callgrind (repeatable on a busy machine), peak memory, and the wall time
# of a loop of runs (RUNS, 500 by default; it moves with the machine's load, the instructions do
# not). Every run has the environment `env -i PATH=/usr/bin:/bin`. The forms: the program as
# Debian builds it (dpkg-buildflags alone), a plain build and the static PIE option; and, given
# the package, the program that it installs, against the floor of the first form.
# Then the first command of examples/i3blocks.conf as i3blocks runs it, `sh -c COMMAND` with the
# variables that i3blocks 1.4 sets and with those of 1.5, every process counted (sh and the
# program that it runs), beside the blocklet in its place, for each form.
# Usage: bench/bench.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:+$(realpath "$1")}
runs=${RUNS:-500}

for tool in valgrind:valgrind /usr/bin/time:time dpkg-buildflags:dpkg-dev dash:dash; do
  command -v "${tool%%:*}" >/dev/null ||
    { echo "bench: ${tool%%:*} is missing (apt-get install ${tool#*:})" >&2; exit 1; }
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

clean() { env -i PATH=/usr/bin:/bin "$@"; }
# Instructions that callgrind counts for one run of the command given.
instructions() {
  clean valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
peak() { clean /usr/bin/time -f %M "$@" 2>&1 >/dev/null; }
# Microseconds a run, over a loop of runs in one clean shell, each a process of its own as the
# bar starts it.
wall() {
  local start end
  start=$(date +%s%N)
  clean bash -c 'for ((i = 0; i < $0; i++)); do "$@" >/dev/null; done' "$runs" "$@"
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000))
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

floors=()
row() {  # row WHAT FLOOR COMMAND...: a line of the table; FLOOR empty for none
  local what=$1 floor=$2 count
  shift 2
  count=$(instructions "$@")
  printf '| %s | %s | %s | %s | %s KiB | %s µs |\n' "$what" "$count" \
    "${floor:+$(ratio "$count" "$floor")}" "$(ratio "$count" "$blocklet")" "$(peak "$@")" "$(wall "$@")"
}
label='R&D notes of the week'
blocklet=$(instructions dash bench/blocklet.sh -name shell)

# The example's first block, and the variables that each i3blocks sets for a timed run of it.
example=$(sed -n 's/^command=//p' examples/i3blocks.conf | head -1)
section=$(sed -n 's/^\[\(.*\)\]$/\1/p' examples/i3blocks.conf | head -1)
[[ $example == "$program "* ]] || { echo "bench: the example does not run $program: $example" >&2; exit 1; }
i3blocks14=(BLOCK_NAME="$section" BLOCK_INSTANCE= BLOCK_BUTTON= BLOCK_X= BLOCK_Y=)
i3blocks15=(BLOCK_NAME="$section" BLOCK_INTERVAL=once command="$example" format=json
            interval=once markup=pango name="$section")
# The same three for `sh -c COMMAND`, as i3blocks runs a block, in the environment of PATH and the
# variables given; callgrind counts each process that sh starts or becomes.
shInstructions() {  # shInstructions PATH COMMAND VARIABLE...
  local path=$1 command=$2
  shift 2
  env -i PATH="$path" "$@" valgrind --tool=callgrind --trace-children=yes \
    --callgrind-out-file=/dev/null sh -c "$command" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' | awk '{ sum += $1 } END { print sum }'
}
shPeak() { env -i PATH="$1" "${@:3}" /usr/bin/time -f %M sh -c "$2" 2>&1 >/dev/null; }
shWall() {
  local start end
  start=$(date +%s%N)
  env -i PATH="$1" "${@:3}" bash -c 'for ((i = 0; i < $0; i++)); do sh -c "$1" >/dev/null; done' \
    "$runs" "$2"
  end=$(date +%s%N)
  echo $(((end - start) / runs / 1000))
}
shRow() {  # shRow WHAT PATH COMMAND VARIABLE...: a line of the table, against the blocklet's sh -c
  local what=$1 count
  shift
  count=$(shInstructions "$@")
  printf '| %s | %s | | %s | %s KiB | %s µs |\n' "$what" "$count" "$(ratio "$count" "$shBlocklet")" \
    "$(shPeak "$@")" "$(shWall "$@")"
}
blockletCommand="$PWD/bench/blocklet.sh ${example#"$program "}"
shBlocklet=$(shInstructions /usr/bin:/bin "$blockletCommand" "${i3blocks14[@]}")
echo "| what (-name shell unless said) | instructions | of the floor | of the blocklet | peak memory | wall time a run ($runs runs) |"
echo "|---|---:|---:|---:|---:|---:|"
row "/bin/true" "" /bin/true
row "the dash blocklet" "" dash bench/blocklet.sh -name shell
for entry in "${forms[@]}"; do
  IFS=: read -r what folder app <<<"$entry"
  app=${app:-$folder/$program}
  floor=$(instructions "$folder/bench_floor" -name shell)
  row "$what: the C floor" "$floor" "$folder/bench_floor" -name shell
  row "$what" "$floor" "$app" -name shell
  row "$what: -name '$label'" "$floor" "$app" -name "$label"
done
echo
echo "| the example's [$section] as i3blocks runs it (sh -c) | instructions | | of the blocklet's sh -c | peak memory | wall time a run ($runs runs) |"
echo "|---|---:|---:|---:|---:|---:|"
shRow "the dash blocklet in its place, 1.4's variables" /usr/bin:/bin "$blockletCommand" "${i3blocks14[@]}"
shRow "the dash blocklet in its place, 1.5's variables" /usr/bin:/bin "$blockletCommand" "${i3blocks15[@]}"
for entry in "${forms[@]}"; do
  IFS=: read -r what folder app <<<"$entry"
  app=${app:-$folder/$program}
  shRow "$what, 1.4's variables" "$(dirname "$app"):/usr/bin:/bin" "$example" "${i3blocks14[@]}"
  shRow "$what, 1.5's variables" "$(dirname "$app"):/usr/bin:/bin" "$example" "${i3blocks15[@]}"
done
