#!/usr/bin/env bash
# A plain configure on a machine without the tests' packages (hidden from CMake here) builds the
# program alone and says what the tests would need; asked for the tests, the configure insists on
# their packages. The install puts the program on PATH's folder, with its manual page and the
# example configurations, and the README's command removes all of it.
# Usage: plain_build_test.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "plain build test: $*" >&2; exit 1; }
hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON)

cmake -S "$source" -B "$scratch/plain" "${hidden[@]}" >"$scratch/plain.log" 2>&1 ||
  { cat "$scratch/plain.log"; fail "the plain configure failed"; }
message='Building the program alone: the tests need libgtest-dev nlohmann-json3-dev'
[ "$(grep -c -F "$message" "$scratch/plain.log")" = 1 ] ||
  { cat "$scratch/plain.log"; fail "the configure did not say once which packages are missing"; }
cmake --build "$scratch/plain" -j "$(nproc)" >"$scratch/build.log" 2>&1 ||
  { cat "$scratch/build.log"; fail "the plain build failed"; }
[ ! -e "$scratch/plain/tests" ] || fail "tests were configured without their packages"
actual=$("$scratch/plain/i3blocks-tmux-launcher" -name shell)
expected='{"full_text":"<span background=\"#333333\" foreground=\"#ffffff\"> shell </span>","align":"left","name":"app","urgent":false,"separator":false,"separator_block_width":0}'
[ "$actual" = "$expected" ] || fail "the program printed: $actual"

cmake --install "$scratch/plain" --prefix "$scratch/usr" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "the install failed"; }
for file in bin/i3blocks-tmux-launcher share/man/man1/i3blocks-tmux-launcher.1 \
  share/doc/i3blocks-tmux-launcher/README.md \
  share/doc/i3blocks-tmux-launcher/examples/i3blocks.conf \
  share/doc/i3blocks-tmux-launcher/examples/i3blocks-1.4.conf; do
  [ -f "$scratch/usr/$file" ] || fail "the install has no $file"
done
[ -x "$scratch/usr/bin/i3blocks-tmux-launcher" ] || fail "the installed program cannot be run"
# The README's removal of an install to /usr/local, here to the scratch prefix, leaves no file
# and no folder of the project's.
removal=$(grep -m1 '^sudo rm -r /usr/local/' "$source/README.md") ||
  fail "the README gives no command that removes an install from /usr/local"
read -ra words <<<"${removal#sudo }"
"${words[@]/#\/usr\/local\//$scratch/usr/}" || fail "the README's removal failed: $removal"
left=$(find "$scratch/usr" -type f -o -type l -o -name '*i3blocks-tmux-launcher*')
[ -z "$left" ] || fail "the README's removal leaves: $left"

if cmake -S "$source" -B "$scratch/tests" -DAPP_TESTS=ON "${hidden[@]}" >"$scratch/tests.log" 2>&1; then
  fail "a configure that asks for the tests went on without their packages"
fi
echo "plain build test: the program builds alone and runs; asked-for tests need their packages"
