#!/bin/sh
# The block's job as a user writes it without the program: a POSIX shell blocklet that takes the
# same options, starts the command in tmux on a left click and prints the line. It escapes
# nothing (a label with a double quote breaks its line), so that it costs as little as a shell can.
block=app name= cmd= bg='#333333' fg='#ffffff'
while [ $# -ge 2 ]; do
  case $1 in
    -block) block=$2 ;;
    -name) name=$2 ;;
    -cmd) cmd=$2 ;;
    -bg-color) bg=$2 ;;
    -fg-color) fg=$2 ;;
    *) break ;;
  esac
  shift 2
done
if [ "${BLOCK_BUTTON:-}" = 1 ] && [ -n "$cmd" ]; then
  tmux new -d "$cmd" </dev/null >/dev/null 2>&1
fi
printf '{"full_text":"<span background=\\"%s\\" foreground=\\"%s\\"> %s </span>","align":"left","name":"%s","urgent":false,"separator":false,"separator_block_width":0}\n' \
  "$bg" "$fg" "$name" "$block"
