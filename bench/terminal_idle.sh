#!/usr/bin/env bash
# QUORVEX on a real terminal (an 80x25 tmux pane): the CPU it costs while it
# waits on its main screen (also with a pasted text waiting that the program
# does not take there), and the bytes it sends to the terminal for the title
# screen, for one typed character and while idle.
#   bench/terminal_idle.sh path/to/quorvex [seconds]
source "$(dirname "$0")/../tests/e2e/harness.sh"
program="$1"
seconds="${2:-10}"

e2e_start "$program"
log="$E2E_DIR/.bytes"
e2e_tmux pipe-pane -o -t "$E2E_TARGET" "cat >>'$log'"
e2e_wait_for "Press any key to continue..."
sleep 0.5
title_bytes=$(stat -c %s "$log")
e2e_keys x
e2e_wait_for "(Quit)"
sleep 0.5

pid="$(e2e_pid)"
# CPU time of the process in nanoseconds, as the scheduler counts it.
cpu_ns() { awk '{print $1}' "/proc/$1/schedstat"; }
before_bytes=$(stat -c %s "$log")
t0=$(cpu_ns "$pid")
start_ns=$(date +%s%N)
sleep "$seconds"
t1=$(cpu_ns "$pid")
end_ns=$(date +%s%N)
idle_bytes=$(($(stat -c %s "$log") - before_bytes))
cpu=$(awk -v t="$((t1 - t0))" -v ns="$((end_ns - start_ns))" 'BEGIN { printf "%.3f", 100 * t / ns }')

# One character typed at the F1 prompt.
e2e_keys F1
e2e_wait_for "<A>ppend to old files"
sleep 0.5
before_bytes=$(stat -c %s "$log")
e2e_keys a
sleep 0.5
char_bytes=$(($(stat -c %s "$log") - before_bytes))

# From a key sent (tmux send-keys included) to its echo on the terminal.
worst_ms=0
for ((i = 0; i < 10; i++)); do
  before_bytes=$(stat -c %s "$log")
  k0=$(date +%s%N)
  e2e_keys b
  while [ "$(stat -c %s "$log")" -le "$before_bytes" ]; do :; done
  ms=$((($(date +%s%N) - k0) / 1000000))
  [ "$ms" -gt "$worst_ms" ] && worst_ms=$ms
  sleep 0.2
done

# Back to the main screen, then a paste there: 15 keys fill the keyboard
# buffer, the rest waits in the host until a prompt takes keys.
e2e_keys C-u  # erases the line
e2e_keys -l a
e2e_keys Enter
e2e_wait_for "You have selected Append Thank You"
e2e_keys x
e2e_wait_gone "You have selected Append Thank You"
e2e_paste "$(printf 'pasted text %.0s' $(seq 1 20))"
sleep 0.5
p0=$(cpu_ns "$pid")
pstart_ns=$(date +%s%N)
sleep "$seconds"
p1=$(cpu_ns "$pid")
pend_ns=$(date +%s%N)
paste_cpu=$(awk -v t="$((p1 - p0))" -v ns="$((pend_ns - pstart_ns))" 'BEGIN { printf "%.3f", 100 * t / ns }')

echo "idle CPU on the main screen: ${cpu}% of one core over ${seconds}s ($(((t1 - t0) / 1000)) us of CPU)"
echo "idle CPU on the main screen with a paste waiting: ${paste_cpu}% of one core over ${seconds}s"
echo "bytes sent while idle: ${idle_bytes}"
echo "bytes sent for the title screen (whole run up to its key wait): ${title_bytes}"
echo "slowest of 10 keys from send-keys to its echo: ${worst_ms} ms"
echo "bytes sent for one typed character at the F1 prompt: ${char_bytes}"
