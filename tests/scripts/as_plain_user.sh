#!/usr/bin/env bash
# Runs a test program as the unprivileged user nobody, when run as root and
# nobody can reach the program; else skips (status 77) and says why.
#
#   as_plain_user.sh PROGRAM ARGS...
set -u
program="$1"
shift
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: already a plain user; the suite itself ran as one"
  exit 77
fi
if ! command -v setpriv >/dev/null; then
  echo "SKIP: setpriv (util-linux) is not installed"
  exit 77
fi
run=(setpriv --reuid=65534 --regid=65534 --clear-groups)
if ! "${run[@]}" test -x "$program"; then
  echo "SKIP: the user nobody cannot reach $program"
  exit 77
fi
cd /tmp && exec "${run[@]}" env HOME=/tmp SHELL=/bin/bash "$program" "$@"
