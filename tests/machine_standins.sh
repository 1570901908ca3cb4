# Stand-ins for the commands by which our scripts change this machine, for a test that runs a
# script for real, whoever runs the test (root too): a slip in the script then reaches no user,
# mount, root or package of the machine's. A test sources this file and calls the function; a
# stand-in of its own, earlier in PATH, goes before these.
#   machineStandIns FOLDER  puts useradd, userdel, usermod, groupadd, mount, umount, chroot,
#                           mmdebstrap, apt-get and dpkg in FOLDER: each records its name and
#                           arguments, a line in FOLDER/machine.log, and changes nothing (dpkg
#                           still answers --print-architecture and --compare-versions). It prints
#                           the variables that keep the scripts' roots and binfmt_misc in FOLDER,
#                           for env.
machineStandIns() {  # machineStandIns FOLDER
  local folder=$1 name
  mkdir -p "$folder/roots" "$folder/binfmt"
  for name in useradd userdel usermod groupadd mount umount chroot mmdebstrap apt-get dpkg; do
    {
      echo '#!/bin/sh'
      [ "$name" != dpkg ] ||
        echo 'case $1 in --print-architecture | --compare-versions) exec /usr/bin/dpkg "$@" ;; esac'
      printf 'echo "%s $*" >>"%s/machine.log"\n' "$name" "$folder"
    } >"$folder/$name"
    chmod +x "$folder/$name"
  done
  : >"$folder/machine.log"
  echo "APP_ROOTS=$folder/roots APP_BINFMT_MACHINE=$folder/binfmt"
}
