#!/usr/bin/env bash
# with_xvfb.sh [--wm] WIDTHxHEIGHT command [args...]
# Runs the command on a virtual X screen of its own. Xvfb picks a free display
# number itself (-displayfd), so tests started at the same moment never race
# for one, as xvfb-run -a's guesses can. With --wm a window manager (openbox)
# places and frames the windows, as on a desktop.
set -euo pipefail
wm=0
if [ "${1:-}" = "--wm" ]; then wm=1; shift; fi
size="$1"; shift
dir="$(mktemp -d)"
xvfb=""; manager=""
finish() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$dir"
}
trap finish EXIT
# The display number arrives on the pipe once the server accepts clients.
# A server that gave its number may still go at once (seen while other
# servers came and went on the machine): one that does not answer is
# started again, twice at most, and its own words are shown.
answering=0
for attempt in 1 2 3; do
  rm -f "$dir/display"
  mkfifo "$dir/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  number=""
  read -r number <"$dir/display" || true
  if [ -n "$number" ]; then
    export DISPLAY=":$number"
    if xprop -root >/dev/null 2>&1; then answering=1; break; fi
  fi
  echo "with_xvfb.sh: the X server${number:+ on :$number} does not answer (try $attempt):" >&2
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb=""
  cat "$dir/xvfb.log" >&2
done
[ "$answering" = 1 ] || exit 1
if [ "$wm" = 1 ]; then
  # The manager is ready once it owns the screen's window-manager selection.
  # On a loaded machine it may come up late, or not at all: it is waited
  # for, started again once when it has gone without, and a run without one
  # fails here with the manager's own words instead of in the tests.
  ready=0
  for attempt in 1 2; do
    openbox --sm-disable >"$dir/wm.log" 2>&1 &
    manager=$!
    for _ in $(seq 600); do
      if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then ready=1; break; fi
      kill -0 "$manager" 2>/dev/null || break
      sleep 0.05
    done
    [ "$ready" = 1 ] && break
    kill "$manager" 2>/dev/null || true
    wait "$manager" 2>/dev/null || true
    manager=""
    echo "with_xvfb.sh: openbox is not managing the screen (try $attempt):" >&2
    cat "$dir/wm.log" >&2
  done
  [ "$ready" = 1 ] || exit 1
fi
set +e
"$@"
status=$?
set -e
exit "$status"
