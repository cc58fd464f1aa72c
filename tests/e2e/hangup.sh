#!/usr/bin/env bash
# The terminal goes away (its pane is closed): QUORVEX ends by itself.
source "$(dirname "$0")/harness.sh"
program="$1"

e2e_start_to_main "$program"
pid="$(e2e_pid)"
e2e_tmux kill-session -t "$E2E_TARGET"
for ((i = 0; i < 60; i++)); do
  kill -0 "$pid" 2>/dev/null || { echo "PASS: QUORVEX ended when its terminal went away"; exit 0; }
  sleep 0.05
done
echo "FAIL: QUORVEX still runs 3s after its terminal went away" >&2
kill -KILL "$pid" 2>/dev/null || true
exit 1
