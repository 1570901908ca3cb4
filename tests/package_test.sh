#!/usr/bin/env bash
# Checks a built package as it installs: its fields, its layout, the README's links, the program
# as Debian links it (a hardened PIE on the shared C library), and every block command of the
# installed configurations, run from the unpacked tree.
# Usage: package_test.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "$1")
for tool in hardening-check:devscripts readelf:binutils dpkg-deb:dpkg; do
  command -v "${tool%%:*}" >/dev/null || { echo "package test: missing ${tool%%:*} (apt-get install ${tool#*:})" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

package=i3blocks-tmux-launcher
[ "$(dpkg-deb -f "$deb" Package)" = $package ] || fail "package name $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* && ", $depends," == *", tmux,"* ]] || fail "Depends: $depends"
# libstdc++ and libgcc are linked in: the field names gcc's source at the version compiled in.
static=$(dpkg-deb -f "$deb" Static-Built-Using)
[[ $static =~ ^gcc-[0-9]+(-cross)?\ \(=\ [^\)]+\)$ ]] || fail "Static-Built-Using: '$static'"

dpkg-deb -x "$deb" "$scratch/root"
doc=$scratch/root/usr/share/doc/$package
app=/usr/libexec/$package/app
program=$scratch/root$app
[ -x "$program" ] || fail "no program at $app"
for file in copyright changelog.Debian.gz README.Debian README.md docs/bar.png \
  docs/compatibility.md docs/speed.md examples/i3blocks.conf examples/i3blocks-1.4.conf; do
  [ -f "$doc/$file" ] || [ -f "$doc/$file.gz" ] || fail "no usr/share/doc/$package/$file"
done
[ ! -e "$doc/CONTRIBUTING.md" ] || fail "the contributor's guide is installed for users"
grep -q '^License: Expat' "$doc/copyright" || fail "copyright names no licence"
# Every relative link of the installed README and documents is found from where they are.
for text in "$doc"/README.md* "$doc"/docs/*.md*; do
  { zcat -f "$text" | grep -o '](\([^)#:]*\))' || true; } | sed 's/^](//; s/)$//' | sort -u |
    while read -r link; do
      [ -e "$(dirname "$text")/$link" ] || fail "the installed ${text#"$doc/"} links to $link"
    done
done

# As Debian links a program: a PIE with read-only relocations and immediate binding, the C library
# shared and libstdc++ not (it is linked in), hardened as dpkg-buildflags asks.
# Each read whole before it is searched: grep -q ends at the first match, which under pipefail
# would fail the pipe.
header=$(readelf -h "$program")
segments=$(readelf -lW "$program")
grep -q 'Type: *DYN' <<<"$header" || fail "the program is not a PIE"
grep -q GNU_RELRO <<<"$segments" || fail "the program has no RELRO segment"
dynamic=$(readelf -dW "$program")
grep -q 'FLAGS_1.*NOW.*PIE' <<<"$dynamic" || fail "the program is not bound now"
grep -q 'NEEDED.*\[libc\.so' <<<"$dynamic" || fail "the program does not load the C library"
! grep -q 'NEEDED.*libstdc++' <<<"$dynamic" || fail "the program loads the shared libstdc++"
# The program calls no function that fortify can check at a size known when compiling, so that
# hardening-check finds only unprotected calls, although the flag is there; Debian 12's libraries
# carry no control-flow note, so that no program linked with them has one; branch protection is
# arm64's, which Debian 13's hardening-check asks for everywhere.
skip=(--nofortify --nocfprotection)
help=$(hardening-check --help 2>&1 || true)  # its help exits non-zero
if [[ $help == *--nobranchprotection* && $(dpkg-deb -f "$deb" Architecture) != arm64 ]]; then
  skip+=(--nobranchprotection)
fi
hardening-check --quiet "${skip[@]}" "$program" ||
  fail "hardening-check: $(hardening-check "$program")"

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
        out=$(cd "$scratch" && env -i PATH=/usr/bin:/bin sh -c "${command/#$app/$program}" \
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
actual=$(env -i "$program" -name shell)
[ "$actual" = "$expected" ] || fail "the installed program printed: $actual"
echo "package test: $(basename "$deb") is built as Debian links, installs and runs its block commands"
