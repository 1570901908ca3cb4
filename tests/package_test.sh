#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks it with lintian, unpacks it into a scratch
# root with dpkg-deb and runs every block command of the installed configurations from there.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" ||
  { cat "$scratch/cpack.log"; exit 1; }
deb=$(echo "$scratch"/out/*.deb)
fail() { echo "package test: $*" >&2; exit 1; }

# Informational tags may stay; an error or a warning fails.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'root privileges' >&2) ||
  fail "lintian found errors or warnings (above)"

dpkg-deb -x "$deb" "$scratch/root"
[ "$(dpkg-deb -f "$deb" Package)" = app-block ] || fail "package name"
doc=$scratch/root/usr/share/doc/app-block
app=/usr/libexec/i3blocks/app
[ -x "$scratch/root$app" ] || fail "no program at $app"
for file in copyright changelog.gz README.md i3blocks.conf i3blocks-1.4.conf; do
  [ -f "$doc/$file" ] || fail "no usr/share/doc/app-block/$file"
done
grep -q '^License: Expat' "$doc/copyright" || fail "copyright names no licence"

# Each block command as i3blocks runs it (through sh, with a plain PATH), the installed path
# pointing into the unpacked tree: it must print its block's line, and nothing on standard error.
# The 1.4 configuration's filter leaves no backslash-quote, which 1.4 would cut the text at.
for conf in "$doc/i3blocks.conf" "$doc/i3blocks-1.4.conf"; do
  section=
  commands=0
  while IFS= read -r line; do
    case $line in
      \[*\]) section=${line:1:${#line}-2} ;;
      command=*)
        command=${line#command=}
        [ "${command#"$app "}" != "$command" ] || fail "$conf: [$section] does not run $app"
        out=$(cd "$scratch" && env -i PATH=/usr/bin:/bin sh -c "${command/#$app/$scratch/root$app}" \
          2>"$scratch/err")
        [ ! -s "$scratch/err" ] || fail "$conf: [$section] wrote: $(cat "$scratch/err")"
        case $out in
          '{"full_text":"<span background='*'"name":"'"$section"'",'*) ;;
          *) fail "$conf: [$section] printed: $out" ;;
        esac
        if [[ $conf == *1.4* && $out == *'\"'* ]]; then
          fail "$conf: [$section] left a backslash-quote: $out"
        fi
        commands=$((commands + 1)) ;;
    esac
  done <"$conf"
  [ "$commands" -gt 0 ] || fail "$conf has no block command"
done

expected='{"full_text":"<span background=\"#333333\" foreground=\"#ffffff\"> shell </span>","align":"left","name":"app","urgent":false,"separator":false,"separator_block_width":0}'
actual=$(env -i "$scratch/root$app" -name shell)
[ "$actual" = "$expected" ] || fail "the installed program printed: $actual"
echo "package test: $(basename "$deb") is lintian clean, installs and runs its block commands"
