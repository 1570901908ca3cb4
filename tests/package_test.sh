#!/usr/bin/env bash
# Builds the Debian package from a build tree, unpacks it into a scratch root with dpkg-deb and
# runs the program from where the package puts it.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(echo "$scratch"/out/*.deb)
dpkg-deb -x "$deb" "$scratch/root"

fail() { echo "package test: $*" >&2; exit 1; }
[ "$(dpkg-deb -f "$deb" Package)" = app-block ] || fail "package name"
app=$scratch/root/usr/libexec/i3blocks/app
[ -x "$app" ] || fail "no program at usr/libexec/i3blocks/app"
for doc in i3blocks.conf i3blocks-1.4.conf README.md; do
  [ -f "$scratch/root/usr/share/doc/app-block/$doc" ] || fail "no usr/share/doc/app-block/$doc"
done
expected='{"full_text":"<span background=\"#333333\" foreground=\"#ffffff\"> shell </span>","align":"left","name":"app","urgent":false,"separator":false,"separator_block_width":0}'
actual=$(env -i "$app" -name shell)
[ "$actual" = "$expected" ] || fail "the installed program printed: $actual"
echo "package test: $(basename "$deb") installs and runs"
