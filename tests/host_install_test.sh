#!/usr/bin/env bash
# Two tests/host-install runs side by side, as two test scripts start them, on stand-ins for dpkg-query,
# apt-get and id: the stand-in apt-get fails, as apt does on its lock, where another is running,
# and the first holds on until the second has tried or 5 s have passed. With host-install's own
# lock, the second waits, then finds the package installed: both succeed, and apt-get ran once.
# Usage: host_install_test.sh SOURCE_DIR
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/lock"
# Installed where its marker is.
cat >"$scratch/bin/dpkg-query" <<'STUB'
#!/bin/sh
for package; do :; done
[ -e "$APP_STUBS/installed-$package" ] && echo "install ok installed"
exit 0
STUB
cat >"$scratch/bin/apt-get" <<'STUB'
#!/bin/sh
[ "$1" = update ] && exit 0
for package; do :; done
if ! mkdir "$APP_STUBS/apt-running" 2>/dev/null; then
  touch "$APP_STUBS/collided"
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend" >&2
  exit 100
fi
echo run >>"$APP_STUBS/apt-runs"
i=0
while [ ! -e "$APP_STUBS/collided" ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i + 1)); done
touch "$APP_STUBS/installed-$package"
rmdir "$APP_STUBS/apt-running"
STUB
printf '#!/bin/sh\necho 0\n' >"$scratch/bin/id"
chmod +x "$scratch/bin/"*

# Each run starts from an environment of its own, whoever runs the test.
sealed=(env -i "PATH=$scratch/bin:$PATH" "HOME=$scratch" LANG=C.UTF-8 "APP_STUBS=$scratch" "APP_APT_LOCK=$scratch/lock")
"${sealed[@]}" "$source/tests/host-install" some-package >"$scratch/first.log" 2>&1 &
first=$!
# The second starts once the first's apt-get runs.
until [ -e "$scratch/apt-running" ] || ! kill -0 "$first" 2>/dev/null; do sleep 0.05; done
status=0
"${sealed[@]}" "$source/tests/host-install" some-package >"$scratch/second.log" 2>&1 || status=$?
wait "$first" || { echo "host-install test: the first run failed: $(cat "$scratch/first.log")" >&2; exit 1; }
[ "$status" = 0 ] || { echo "host-install test: the second run failed: $(cat "$scratch/second.log")" >&2; exit 1; }
[ ! -e "$scratch/collided" ] || { echo "host-install test: the two ran apt-get at once" >&2; exit 1; }
[ "$(wc -l <"$scratch/apt-runs")" = 1 ] || { echo "host-install test: apt-get ran $(wc -l <"$scratch/apt-runs") times" >&2; exit 1; }
echo "host-install test: two runs side by side both succeed; the second waits for the first"
