#!/usr/bin/env bash
# A plain configure on a machine without the tests' packages (hidden from CMake here) builds the
# program alone, without a warning (with g++, and with clang where it is installed), and says
# what the tests would need; asked for the tests, the configure insists on their packages. The
# install puts the program on PATH's folder, with its manual page and the example configuration.
# The README's commands that configure i3blocks from a source install run as written (on a
# scratch home and prefix) and append the example to the system's configuration; its commands
# that remove the install take out all of it, and leave what another program put in the prefix.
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
! grep -q 'warning' "$scratch/build.log" || { cat "$scratch/build.log"; fail "the plain build warns"; }
# The same with clang, where it is installed, as a user who builds from source with it does.
if command -v clang++ >/dev/null; then
  { CXX=clang++ cmake -S "$source" -B "$scratch/clang" "${hidden[@]}" &&
    cmake --build "$scratch/clang" -j "$(nproc)"; } >"$scratch/clang.log" 2>&1 ||
    { cat "$scratch/clang.log"; fail "the plain build with clang failed"; }
  ! grep -q 'warning' "$scratch/clang.log" || { cat "$scratch/clang.log"; fail "the plain build with clang warns"; }
fi
[ ! -e "$scratch/plain/tests" ] || fail "tests were configured without their packages"
actual=$("$scratch/plain/i3blocks-tmux-launcher" -name shell)
expected='{"full_text":"<span background=\"#333333\" foreground=\"#ffffff\"> shell </span>","align":"left","name":"app","urgent":false,"separator":false,"separator_block_width":0}'
[ "$actual" = "$expected" ] || fail "the program printed: $actual"

# The prefix holds beforehand the folders that Debian's /usr/local holds, and another program's
# files beside where the install goes.
mkdir -p "$scratch/usr/bin" "$scratch/usr/share/man/man1" "$scratch/usr/share/doc/other"
touch "$scratch/usr/bin/other" "$scratch/usr/share/man/man1/other.1" "$scratch/usr/share/doc/other/README"
before=$(cd "$scratch/usr" && find . | sort)
cmake --install "$scratch/plain" --prefix "$scratch/usr" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "the install failed"; }
for file in bin/i3blocks-tmux-launcher share/man/man1/i3blocks-tmux-launcher.1 \
  share/doc/i3blocks-tmux-launcher/README.md \
  share/doc/i3blocks-tmux-launcher/examples/i3blocks.conf; do
  [ -f "$scratch/usr/$file" ] || fail "the install has no $file"
done
[ -x "$scratch/usr/bin/i3blocks-tmux-launcher" ] || fail "the installed program cannot be run"

# The README's code block after the line that is TEXT, each command as it stands; run with
# /usr/local and /etc as the scratch prefix and folder.
codeAfter() {  # codeAfter TEXT
  awk -v lead="$1" '$0 == lead { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$source/README.md"
}
asWritten() { sed -e "s|/usr/local/|$scratch/usr/|g" -e "s|/etc/|$scratch/etc/|g"; }
mkdir -p "$scratch/etc"
printf '# the system'"'"'s configuration\n[time]\ncommand=date\n' >"$scratch/etc/i3blocks.conf"
commands=$(codeAfter "or from a source install:"; codeAfter "Then:")
[ "$(grep -c . <<<"$commands")" -ge 4 ] ||
  fail "the README gives no configuration from a source install: $commands"
home=$scratch/home
mkdir "$home"
(cd "$home" && HOME=$home sh -e -c "$(asWritten <<<"$commands")") ||
  fail "the README's configuration failed: $commands"
cat "$scratch/etc/i3blocks.conf" "$scratch/usr/share/doc/i3blocks-tmux-launcher/examples/i3blocks.conf" |
  cmp -s - "$home/.config/i3blocks/config" ||
  fail "the README's configuration does not give the system's configuration and i3blocks.conf: $commands"
# The README's removal of an install to /usr/local, run from the source folder, here on the
# scratch prefix and build: afterwards the prefix holds what it held before, and the build is
# gone.
mapfile -t removal < <(grep -E '^sudo (rm|rmdir) .*/usr/local/' "$source/README.md")
((${#removal[@]})) || fail "the README gives no command that removes an install from /usr/local"
[ -e "$scratch/plain/install_manifest.txt" ] || fail "the install wrote no install_manifest.txt"
for command in "${removal[@]}"; do
  read -ra words <<<"${command#sudo }"
  words=("${words[@]/#\/usr\/local\//$scratch/usr/}")
  "${words[@]/#build/$scratch/plain}" || fail "the README's removal failed: $command"
done
left=$(comm -13 <(echo "$before") <(cd "$scratch/usr" && find . | sort) | xargs)
[ -z "$left" ] || fail "the README's removal leaves: $left"
[ ! -e "$scratch/plain" ] || fail "the README's removal leaves build/"

if cmake -S "$source" -B "$scratch/tests" -DAPP_TESTS=ON "${hidden[@]}" >"$scratch/tests.log" 2>&1; then
  fail "a configure that asks for the tests went on without their packages"
fi
echo "plain build test: the program builds alone and runs; asked-for tests need their packages"
