#!/bin/sh
# Runs a program on the X display in DISPLAY (a fresh Xvfb of xvfb-run)
# under the openbox window manager, which frames and places windows as a
# desktop does; the program starts once openbox manages the screen, and
# its exit status is this script's.
set -u
ready=$(mktemp -d) || exit 1
openbox --sm-disable --startup "touch $ready/up" >/dev/null 2>&1 &
wm=$!
# openbox runs its startup command once it has taken the screen.
while [ ! -e "$ready/up" ]; do
  if ! kill -0 "$wm" 2>/dev/null; then
    echo "with_window_manager.sh: openbox did not start" >&2
    rm -rf "$ready"
    exit 1
  fi
  sleep 0.05
done
"$@"
status=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -rf "$ready"
exit "$status"
