#!/usr/bin/env bash
# Runs a test on an X display of its own, 1920 × 1200 like a common desktop
# screen, managed by Debian's openbox, the way Quenfar's users run it: window
# placement, stacking and activation are then the window manager's, not bare
# Xvfb's.
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1920x1200x24" bash -c '
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  "$@"
  status=$?
  kill "$wm" 2>/dev/null || true
  exit "$status"
' with-window-manager "$@"
