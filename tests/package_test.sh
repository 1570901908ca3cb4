#!/usr/bin/env bash
# Checks a built package as it installs: its fields, its layout, the README's links, the program
# as Debian links it (on the shared C library alone, with the C library version that it needs
# in its dependencies, with every hardening feature that dpkg-buildflags gives on the package's
# architecture), and every block command of the installed configurations, run from the unpacked
# tree.
# Usage: package_test.sh PACKAGE.deb
set -euo pipefail
deb=$(realpath "${1:?usage: package_test.sh PACKAGE.deb}")
for tool in hardening-check:devscripts readelf:binutils dpkg-deb:dpkg dpkg-buildflags:dpkg-dev; do
  command -v "${tool%%:*}" >/dev/null || { echo "package test: missing ${tool%%:*} (apt-get install ${tool#*:})" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

package=i3blocks-tmux-launcher
[ "$(dpkg-deb -f "$deb" Package)" = $package ] || fail "package name $(dpkg-deb -f "$deb" Package)"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends != *libstdc++* && $depends != *libgcc-s* && ", $depends," == *", tmux,"* ]] ||
  fail "Depends: $depends (tmux, and no C++ runtime)"
[ -z "$(dpkg-deb -f "$deb" Static-Built-Using)" ] || fail "a library is linked in statically"

dpkg-deb -x "$deb" "$scratch/root"
doc=$scratch/root/usr/share/doc/$package
app=/usr/bin/$package
program=$scratch/root$app
[ -x "$program" ] || fail "no program at $app"
page=$scratch/root/usr/share/man/man1/$package.1.gz
[ -f "$page" ] || fail "no manual page for $package"
for file in copyright changelog.Debian.gz README.md docs/bar.png \
  docs/compatibility.md docs/speed.md examples/i3blocks.conf; do
  [ -f "$doc/$file" ] || [ -f "$doc/$file.gz" ] || fail "no usr/share/doc/$package/$file"
done
for guide in CONTRIBUTING.md MAINTAINING.md; do
  [ ! -e "$doc/$guide" ] || fail "the contributors' $guide is installed for users"
done
# The manual page gives the release of the changelog's first entry: its upstream version and date.
title=$(zcat "$page" | grep -m1 '^\.TH ')
released=$(date -u +%F -d "$(zcat "$doc/changelog.Debian.gz" | sed -n '0,/^ -- /s/^ -- .*>  //p')")
version=$(dpkg-deb -f "$deb" Version)
version=${version#*:}
[[ $title == *" $released \"$package ${version%-*}\" "* ]] ||
  fail "the manual page's title is not of the release of $released, ${version%-*}: $title"
grep -q '^License: Expat' "$doc/copyright" || fail "copyright names no licence"
# Every relative link of the installed README and documents is found from where they are.
for text in "$doc"/README.md* "$doc"/docs/*.md*; do
  { zcat -f "$text" | grep -o '](\([^)#:]*\))' || true; } | sed 's/^](//; s/)$//' | sort -u |
    while read -r link; do
      [ -e "$(dirname "$text")/$link" ] || fail "the installed ${text#"$doc/"} links to $link"
    done
done

# As Debian links a C++ program: the C and C++ libraries shared, with every hardening feature that
# dpkg-buildflags gives on the package's architecture (hardening=+all: dpkg turns some features off
# on some ports), whatever debian/rules asks for.
# Each read whole before it is searched: grep -q ends at the first match, which under pipefail
# would fail the pipe.
features=$(DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_HOST_ARCH=$(dpkg-deb -f "$deb" Architecture) \
  dpkg-buildflags --query-features hardening)
asked() {  # asked FEATURE: whether dpkg-buildflags gives FEATURE
  [ "$(awk -v f="$1" '$1 == "Feature:" { in_f = ($2 == f) } in_f && $1 == "Enabled:" { print $2 }' \
    <<<"$features")" = yes ]
}
header=$(readelf -h "$program")
segments=$(readelf -lW "$program")
dynamic=$(readelf -dW "$program")
# The program calls no function that fortify can check at a size known when compiling, so that
# hardening-check finds only unprotected calls, although the flag is there; Debian 12's libraries
# carry no control-flow note, so that no program linked with them has one; branch protection is
# arm64's, which Debian 13's hardening-check asks for everywhere.
skip=(--nofortify --nocfprotection)
hardened=()
if asked pie; then
  grep -q 'Type: *DYN' <<<"$header" || fail "the program is not a PIE"
  grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "the program is not marked as a PIE"
  hardened+=(pie)
else
  skip+=(--nopie)
fi
if asked relro; then
  grep -q GNU_RELRO <<<"$segments" || fail "the program has no RELRO segment"
  hardened+=(relro)
else
  skip+=(--norelro)
fi
if asked bindnow; then
  grep -q 'FLAGS_1.*NOW' <<<"$dynamic" || fail "the program is not bound now"
  hardened+=(bindnow)
else
  skip+=(--nobindnow)
fi
if asked stackprotectorstrong || asked stackprotector; then
  hardened+=(stackprotector)
else
  skip+=(--nostackprotector)
fi
help=$(hardening-check --help 2>&1 || true)  # its help exits non-zero
if [[ $help == *--nobranchprotection* ]] &&
  ! { [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] && asked branch; }; then
  skip+=(--nobranchprotection)
fi
hardening-check --quiet "${skip[@]}" "$program" ||
  fail "hardening-check: $(hardening-check "$program")"
grep -q 'NEEDED.*\[libc\.so' <<<"$dynamic" || fail "the program does not load the C library"
! grep -E 'NEEDED.*\[(libstdc\+\+|libgcc_s)\.' <<<"$dynamic" || fail "the program loads the C++ runtime (above)"

# The C library named in Depends is as new as every symbol version that the program needs; packed
# relocations need GLIBC_ABI_DT_RELR, which glibc 2.36 brought.
libc=$(sed -n 's/.*libc6 (>= \([^)]*\)).*/\1/p' <<<"$depends")
[ -n "$libc" ] || fail "Depends names no version of libc6: $depends"
versions=$(readelf -VW "$program")
needed=$(grep -o 'Name: GLIBC_[0-9.]*' <<<"$versions" | sed 's/.*_//' | sort -V | tail -1)
if grep -q 'GLIBC_ABI_DT_RELR' <<<"$versions"; then
  needed=$(printf '%s\n' "$needed" 2.36 | sort -V | tail -1)
fi
dpkg --compare-versions "$libc" ge "$needed" ||
  fail "Depends asks for libc6 (>= $libc), the program needs glibc $needed"

# Each block command as each i3blocks runs it (through sh, with a plain PATH that finds the
# program in the unpacked tree, and the variables that it sets): it must print its block's line,
# named by its section, in the form that that i3blocks reads, and nothing on standard error; with
# an option mistyped, it must end with the program's status 2, which i3blocks reports.
conf=$doc/examples/i3blocks.conf
section=
commands=0
while IFS= read -r line; do
  case $line in
    \[*\]) section=${line:1:${#line}-2} ;;
    command=*)
      command=${line#command=}
      [[ $command == "$package "* ]] || fail "$conf: [$section] does not run $package"
      for version in 1.4 1.5; do
        variables=(BLOCK_NAME="$section" BLOCK_INSTANCE= BLOCK_BUTTON= BLOCK_X= BLOCK_Y=)
        [ "$version" = 1.4 ] ||
          variables=(BLOCK_NAME="$section" name="$section" command="$command" format=json)
        run() { (cd "$scratch" && env -i PATH="$scratch/root/usr/bin:/usr/bin:/bin" "${variables[@]}" sh -c "$1"); }
        out=$(run "$command" 2>"$scratch/err")
        [ ! -s "$scratch/err" ] || fail "$conf: [$section] under $version wrote: $(cat "$scratch/err")"
        status=0
        run "${command/ -name / -nmae }" >/dev/null 2>&1 || status=$?
        [ "$status" = 2 ] ||
          fail "$conf: [$section] under $version with -nmae for -name ends with $status, not the program's 2"
        case $version:$out in
          1.5:'{"full_text":"<span background=\"'*'"name":"'"$section"'",'*) ;;
          1.4:'{"urgent":"false","separator":"false",'*'"full_text":"<span background='"'"*'"name":"'"$section"'"}') ;;
          *) fail "$conf: [$section] under $version printed: $out" ;;
        esac
      done
      commands=$((commands + 1)) ;;
  esac
done <"$conf"
[ "$commands" -gt 0 ] || fail "$conf has no block command"

expected='{"full_text":"<span background=\"#333333\" foreground=\"#ffffff\"> shell </span>","align":"left","name":"app","urgent":false,"separator":false,"separator_block_width":0}'
actual=$(env -i "$program" -name shell)
[ "$actual" = "$expected" ] || fail "the installed program printed: $actual"
echo "package test: $(basename "$deb") is built as Debian links (hardened: ${hardened[*]:-dpkg gives nothing here}), installs and runs its block commands"
