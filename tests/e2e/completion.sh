#!/usr/bin/env bash
# The bash completion: the options that fit where the cursor is (batch
# options only after --users, one of --append and --over-write), directories
# after -C, files after --message, nothing after a value-less point.
#   completion.sh COMPLETION-FILE
set -uo pipefail
export LC_ALL=C  # the order of the sorted answers
completion="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/msgs" && touch "$scratch/notice.txt" "$scratch/msgfile"
failed=0
while IFS='|' read -r line expected; do
  got="$(cd "$scratch" && bash --norc --noprofile -c '
    source "$1"
    read -ra COMP_WORDS <<<"$2"
    [[ "$2" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _quorvex
    printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' _ "$completion" "$line")"
  if [ "${got% }" != "$expected" ]; then
    echo "FAIL: '$line': got '${got% }', expected '$expected'" >&2
    failed=1
  fi
done <<'CASES'
quorvex --|--ansi-bbs --check --directory --door32 --help --raw --recover --sco-keys --users --version
quorvex -|--ansi-bbs --check --directory --door32 --help --raw --recover --sco-keys --users --version -C -V -h
quorvex --door32 ms|msgfile msgs
quorvex --recover -|--directory --quiet -C -q
quorvex --users 3 --|--allow-empty --append --charset --directory --dry-run --first --message --over-write --quiet
quorvex --users 3 --append -|--allow-empty --charset --directory --dry-run --first --message --quiet -C -q
quorvex --users 3 --charset cp|cp1252 cp437 cp850
quorvex --users 3 --al|--allow-empty
quorvex --users=3 --over-write --q|--quiet
quorvex -C |msgs
quorvex -C m|msgs
quorvex --directory=m|msgs
quorvex --users 3 --append --message msg|msgfile msgs
quorvex --users 3 --append --message=no|notice.txt
quorvex --users |
quorvex --users 3 --append --first |
quorvex --help |
quorvex -V |
quorvex -- |
CASES
[ "$failed" = 0 ] && echo "PASS: completion"
exit "$failed"
