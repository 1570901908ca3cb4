#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks it with lintian, unpacks it into a scratch
# root with dpkg-deb, checks its fields, its layout and the hardening of its program, and runs
# every block command of the installed configurations from there.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$1
# Without Debian's package tools this test skips (status 77), except in CI and under run-all.
for tool in lintian:lintian hardening-check:devscripts dpkg-deb:dpkg; do
  path=$(command -v "${tool%%:*}") && [ -x "$path" ] && continue
  echo "package test: missing ${tool%%:*} (apt-get install ${tool#*:})" >&2
  [ -n "${CI:-}${APP_REQUIRE_PEERS:-}" ] && exit 1 || exit 77
done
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
for file in copyright changelog.gz README.md docs/bar.png examples/i3blocks.conf \
  examples/i3blocks-1.4.conf; do
  [ -f "$doc/$file" ] || fail "no usr/share/doc/app-block/$file"
done
grep -q '^License: Expat' "$doc/copyright" || fail "copyright names no licence"
# The README's picture and examples are found from where it is installed.
grep -o '](\(docs\|examples\)/[^)]*)' "$doc/README.md" | sed 's/^](//; s/)$//' | sort -u |
  while read -r link; do [ -f "$doc/$link" ] || fail "the installed README links to $link"; done
maintainer=$(dpkg-deb -f "$deb" Maintainer)
zcat "$doc/changelog.gz" | grep -qF -- " -- $maintainer  " ||
  fail "the changelog's trailer does not name the Maintainer, $maintainer"

# Debian's hardening: a PIE, read-only relocations, immediate binding, and every source of the
# program compiled with the stack protector, stack-clash and control-flow protection, and fortify.
program=$scratch/root$app
readelf -h "$program" | grep -q 'Type: *DYN' || fail "the program is not a PIE"
readelf -lW "$program" | grep -q GNU_RELRO || fail "the program has no RELRO segment"
readelf -dW "$program" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "the program is not bound now"
awk '
  /"command":/ { command = $0 }
  /"file":/ && /\/(rendering|flags|blocks)\// {
    if (command !~ /-fstack-protector-strong/ || command !~ /-D_FORTIFY_SOURCE=[23]/ ||
        command !~ /-fstack-clash-protection/ || command !~ /-fcf-protection/ ||
        command !~ /-fPI[EC]/) { print "not hardened: " $0; bad = 1 }
  }
  END { exit bad }' "$build/compile_commands.json" || fail "sources compiled without hardening"

# Static, the program names the sources compiled into it, at the versions on this machine;
# dynamic, it depends on their libraries and hardening-check can read it.
if readelf -dW "$program" | grep -q NEEDED; then
  [ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "a dynamic program, and no Depends"
  # It misreads fortify, checked above by the flags; Debian 12's libraries carry no control-flow
  # note, so a program linked with them has none either; branch protection is arm64's, which
  # Debian 13's hardening-check asks for everywhere.
  skip=(--nofortify --nocfprotection)
  help=$(hardening-check --help 2>&1 || true)  # its help exits non-zero
  if [[ $help == *--nobranchprotection* && $(dpkg --print-architecture) != arm64 ]]; then
    skip+=(--nobranchprotection)
  fi
  hardening-check --quiet "${skip[@]}" "$program" ||
    fail "hardening-check: $(hardening-check "$program")"
else
  built_using=$(dpkg-deb -f "$deb" Built-Using)
  for dev in libc6-dev "libstdc++-$(gcc -dumpversion)-dev"; do
    source=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' "$dev")
    [[ $built_using == *"$source"* ]] || fail "Built-Using ($built_using) does not name $source"
  done
fi

# Each block command as i3blocks runs it (through sh, with a plain PATH), the installed path
# pointing into the unpacked tree: it must print its block's line, and nothing on standard error.
# The 1.4 configuration's filter leaves no backslash-quote, which 1.4 would cut the text at.
for conf in "$doc/examples/i3blocks.conf" "$doc/examples/i3blocks-1.4.conf"; do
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
