#!/bin/sh
# Prints the blocks of an i3blocks configuration of the examples, a line each in the order of its
# sections: the section's name, then the block's name (the value of -block, or the section's name
# where it gives none, as under i3blocks), and the values of -name, -bg-color, -fg-color and -cmd
# that its command gives the program, separated by tabs. Each command runs as i3blocks runs it
# (sh -c), with a stand-in for the program that records its options and prints nothing; a section
# whose command does not run the program, gives it an option twice, another option, or not each
# of the last four, fails. The tests that need the example blocks read them here, so that the
# configuration is their one source.
# Usage: example_blocks.sh CONFIG
set -eu
config=${1:?usage: example_blocks.sh CONFIG}
program=i3blocks-tmux-launcher
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "example blocks: $config: $*" >&2; exit 1; }
[ -r "$config" ] || fail "cannot be read"

cat >"$scratch/$program" <<'STANDIN'
#!/bin/sh
# Records the options of one run as "NAME=VALUE" lines, for -block, -name, -bg-color, -fg-color
# and -cmd, written with one or two dashes, the value after "=" or as the next argument.
while [ $# -gt 0 ]; do
  option=${1#-}
  option=${option#-}
  case $option in
    *=*) value=${option#*=}; option=${option%%=*}; shift ;;
    *) [ $# -ge 2 ] || { echo "-$option has no value" >>"$APP_BLOCK_OPTIONS"; exit 2; }; value=$2; shift 2 ;;
  esac
  printf '%s=%s' "$option" "$value" | tr '\t\n' '  ' >>"$APP_BLOCK_OPTIONS"
  echo >>"$APP_BLOCK_OPTIONS"
done
STANDIN
chmod +x "$scratch/$program"

# Each section's name and command, a line each: "NAME<TAB>COMMAND".
sections=$(awk '
  /^\[[^]]*\][ \t]*$/ { name = substr($0, 2, index($0, "]") - 2); next }
  /^command=/ && name != "" { print name "\t" substr($0, 9) }
  ' "$config")
[ -n "$sections" ] || fail "has no section with a command"
printf '%s\n' "$sections" | while IFS="$(printf '\t')" read -r section command; do
  : >"$scratch/options"
  (cd "$scratch" && PATH=$scratch:$PATH APP_BLOCK_OPTIONS=$scratch/options sh -c "$command") \
    >/dev/null 2>&1 || true
  [ -s "$scratch/options" ] || fail "[$section]: its command does not run $program: $command"
  line=$section
  for option in block name bg-color fg-color cmd; do
    count=$(grep -c "^$option=" "$scratch/options" || true)
    if [ "$option" = block ] && [ "$count" = 0 ]; then
      line="$line$(printf '\t')$section"
      continue
    fi
    [ "$count" = 1 ] || fail "[$section]: its command gives -$option $count times, not once"
    line="$line$(printf '\t')$(sed -n "s/^$option=//p" "$scratch/options")"
  done
  extra=$(grep -v -E '^(block|name|bg-color|fg-color|cmd)=' "$scratch/options" | head -1 || true)
  [ -z "$extra" ] || fail "[$section]: its command gives the program another option: $extra"
  printf '%s\n' "$line"
done
