#!/usr/bin/env bash
# in_terminal.sh PROGRAM.exe ARGS...: runs a Windows program under Wine
# with a pseudo-terminal as its standard input, where Wine gives it a
# console, and its standard output and error in a file that is shown
# afterwards (Wine's console would turn them into screen updates). The
# program's status is the script's.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf -v command '%q ' "$root/tools/wine-run" "$@"
script -qec "stty cols 100 rows 30; $command >$scratch/out 2>&1; echo \$? >$scratch/status" /dev/null \
  </dev/null >/dev/null 2>&1
cat "$scratch/out"
status=$(cat "$scratch/status" 2>/dev/null || echo 127)
exit "$status"
