#!/usr/bin/env bash
# The terminal goes away (its pane is closed): QUORVEX ends by itself.
source "$(dirname "$0")/harness.sh"
program="$1"

e2e_start_to_main "$program"
pid="$(e2e_pid)"
e2e_tmux kill-session -t "$E2E_TARGET"
gone() { ! kill -0 "$pid" 2>/dev/null; }
if ! e2e_poll "$E2E_LIMIT" gone; then
  kill -KILL "$pid" 2>/dev/null || true
  echo "FAIL: QUORVEX still ran ${E2E_LIMIT}s after its terminal went away" >&2
  exit 1
fi
echo "PASS: QUORVEX ended when its terminal went away"
