#!/usr/bin/env bash
# Builds the Debian package from a build tree and checks it the way a
# distribution and a SysOp meet it:
#   - lintian reports no error and no warning, and no hardening tag at all;
#   - the control fields: name, version, a dependency on the C library, an
#     extended description that shows the batch mode;
#   - exactly the expected files, each the same as its source (the manual
#     page and changelog after gunzip), the program stripped and hardened;
#   - dpkg installs it into a scratch root; from there the program tells its
#     version and writes message files in batch mode, the completion
#     completes, man formats the installed page without a warning; dpkg
#     removes it leaving no file behind.
# Everything happens in BUILD_DIR/package-check, which is removed once the
# checks pass. Exits 77 (skipped) when a tool it needs is missing.
# A cross build's package names its architecture and the emulator that runs
# its program here (qemu-user); its dependencies are those of that
# architecture's libraries, and dpkg installs it in spite of this machine's
# architecture.
#
#   package_check.sh BUILD_DIR SOURCE_DIR VERSION [ARCH EMULATOR...]
set -euo pipefail
build=$1 source=$2 version=$3
native=$(dpkg --print-architecture 2>/dev/null || true)
arch=${4:-$native}
emulator=("${@:5}")
export PATH="$PATH:/usr/sbin:/sbin" LC_ALL=C.UTF-8

for tool in cpack dpkg dpkg-deb dpkg-shlibdeps lintian man readelf gzip; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (tools/deps-test installs it)"
    exit 77
  fi
done

scratch=$build/package-check
rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
  echo "FAIL: $*" >&2
  echo "(files kept in $scratch)" >&2
  exit 1
}

# The package.
deb=$scratch/out/quorvex_${version}_${arch}.deb
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$scratch/cpack.log")"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$scratch/out")"

# lintian, with the informational tags shown so that hardening shows in full.
# Its temporary files go into the scratch folder: it leaves one behind.
mkdir -p "$scratch/tmp"
if ! TMPDIR=$scratch/tmp lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.log" 2>&1; then
  fail "lintian: $(cat "$scratch/lintian.log")"
fi
if grep -E '^[EWI]: .*hardening-' "$scratch/lintian.log"; then
  fail "lintian finds the program not hardened"
fi

# Control fields.
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quorvex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), project $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[[ "$(field Depends)" == *libc6* ]] || fail "Depends has no libc6: $(field Depends)"
# The completion file works only with bash's completion framework.
[ "$(field Recommends)" = bash-completion ] || fail "Recommends: '$(field Recommends)'"
# Every dependency is one this system has, at a version that satisfies it.
IFS=, read -ra clauses <<<"$(field Depends)"
for clause in "${clauses[@]}"; do
  satisfied=0
  IFS='|' read -ra alternatives <<<"$clause"
  for alternative in "${alternatives[@]}"; do
    read -r name relation wanted <<<"$(tr -d '()' <<<"$alternative")"
    have=$(dpkg-query -W -f='${Version}' "${name%%:*}:$arch" 2>/dev/null) || continue
    if [ -z "$relation" ] || dpkg --compare-versions "$have" "$relation" "$wanted"; then
      satisfied=1
    fi
  done
  [ "$satisfied" -eq 1 ] || fail "dependency not met on this system: $clause"
done
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 5 ] || fail "no extended description: $description"
for word in "bulletin-board" "1.bbs" "--users N" "--append" "--over-write" "--message FILE"; do
  [[ "$description" == *"$word"* ]] || fail "description does not say $word"
done

# Exactly these files, each from its source.
expected="./usr/bin/quorvex
./usr/share/doc/quorvex/changelog.gz
./usr/share/doc/quorvex/copyright
./usr/share/man/man1/quorvex.1.gz
./usr/share/bash-completion/completions/quorvex"
contents=$(dpkg-deb --contents "$deb")
files=$(awk '$1 ~ /^-/ {print $6}' <<<"$contents" | sort)
[ "$files" = "$(sort <<<"$expected")" ] || fail "files in the package:
$files
expected:
$expected"
if awk '$2 != "root/root" {found=1} END {exit !found}' <<<"$contents"; then
  fail "files not owned by root: $contents"
fi

extracted=$scratch/extracted
dpkg-deb -x "$deb" "$extracted"
same() {  # installed file (decompressed when .gz), source file
  local got
  case $1 in
    *.gz) got=$(gzip -dc "$extracted/$1") ;;
    *) got=$(cat "$extracted/$1") ;;
  esac
  [ "$got" = "$(cat "$2")" ] || fail "$1 differs from $2"
}
same usr/share/man/man1/quorvex.1.gz "$source/doc/quorvex.1"
same usr/share/doc/quorvex/changelog.gz "$source/doc/changelog"
same usr/share/doc/quorvex/copyright "$source/doc/copyright"
same usr/share/bash-completion/completions/quorvex "$source/doc/quorvex.bash"
head -1 "$source/doc/changelog" | grep -F "quorvex ($version)" >/dev/null ||
  fail "the changelog's latest entry is not version $version: $(head -1 "$source/doc/changelog")"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$source/doc/copyright" ||
  fail "copyright file is not in the machine-readable format"
# Released under the MIT licence (Expat, as the format names it): every file,
# and the licence's own paragraph holds the text of LICENSE word for word.
copyright=$source/doc/copyright
[ "$(sed -n '/^Files: \*$/,/^$/p' "$copyright" | grep '^License:')" = "License: Expat" ] ||
  fail "the copyright file does not put every file under the Expat licence"
grep -q '^Copyright: 2026 The QUORVEX developers$' "$copyright" || fail "the copyright file names no holder"
grant=$(awk '/^License: Expat$/ {n++; next} n == 2 && /^ / {print} n == 2 && /^$/ {exit}' "$copyright" |
  sed 's/^ //; s/^\.$//')
[ -n "$grant" ] && [ "$grant" = "$(sed -n '/^Permission is hereby granted/,$p' "$source/LICENSE")" ] ||
  fail "the licence text in the copyright file is not that of LICENSE"
grep -qx 'Copyright (c) 2026 The QUORVEX developers' "$source/LICENSE" || fail "LICENSE names no holder"

program=$extracted/usr/bin/quorvex
sections=$(readelf -SW "$program")
if grep -E '\.(symtab|debug_[a-z]+|comment) ' <<<"$sections"; then
  fail "program not stripped"
fi
readelf -hW "$program" | grep 'Type: *DYN' >/dev/null || fail "program is not position-independent"
readelf -lW "$program" | grep GNU_RELRO >/dev/null || fail "program has no RELRO segment"
readelf -dW "$program" | grep -E 'BIND_NOW|FLAGS_1.* NOW' >/dev/null || fail "program binds lazily (no full RELRO)"
symbols=$(readelf --dyn-syms -W "$program")
grep -q __stack_chk_fail <<<"$symbols" || fail "program has no stack protector"
grep -qE '__[a-z]+_chk' <<<"$symbols" || fail "program calls no fortified function"

# Install into a scratch root with its own package database.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
force=--force-not-root
[ "$arch" = "$native" ] || force+=,architecture
in_root() { dpkg --root="$root" "$force" --log=/dev/null "$@"; }
in_root --force-depends --install "$deb" >"$scratch/dpkg.log" 2>&1 ||
  fail "dpkg --install: $(cat "$scratch/dpkg.log")"
in_root --status quorvex | grep -x 'Status: install ok installed' >/dev/null ||
  fail "not installed: $(in_root --status quorvex)"

# The installed program: its version, the full-screen program refusing to
# start without a terminal, and a batch run writing two message files.
program=$root/usr/bin/quorvex
run() {  # expected status, arguments...
  local expected=$1 status=0
  shift
  "${emulator[@]}" "$program" "$@" </dev/null >"$scratch/run.out" 2>"$scratch/run.err" || status=$?
  [ "$status" -eq "$expected" ] ||
    fail "quorvex $*: status $status, not $expected: $(cat "$scratch/run.out" "$scratch/run.err")"
}
run 0 --version
[ "$(head -1 "$scratch/run.out")" = "quorvex $version" ] || fail "--version says: $(cat "$scratch/run.out")"
run 1
grep -q "interactive terminal" "$scratch/run.err" || fail "without a terminal: $(cat "$scratch/run.err")"
mkdir "$scratch/board"
printf 'The board is down on Sunday.\n' >"$scratch/message.txt"
run 0 -q -C "$scratch/board" --users 2 --over-write --message "$scratch/message.txt"
[ "$(cd "$scratch/board" && ls)" = "$(printf '1.bbs\n2.bbs')" ] ||
  fail "batch run wrote: $(ls "$scratch/board")"
for f in 1.bbs 2.bbs; do
  grep -q "The board is down on Sunday." "$scratch/board/$f" || fail "$f lacks the message"
done

# The installed completion registers itself for quorvex and completes an
# option there: bash alone, without the bash-completion package.
completed=$(bash --norc --noprofile -c '
  source "$1" || exit 1
  function=$(complete -p quorvex | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
  [ -n "$function" ] || exit 1
  COMP_WORDS=(quorvex --ver) COMP_CWORD=1
  "$function" quorvex --ver quorvex
  echo "${COMPREPLY[*]}"' _ "$root/usr/share/bash-completion/completions/quorvex") ||
  fail "the installed completion does not register for quorvex"
[ "$completed" = --version ] || fail "completion of --ver gives: $completed"

page=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/quorvex.1.gz" 2>"$scratch/man.err") ||
  fail "man -l: $(cat "$scratch/man.err")"
[ ! -s "$scratch/man.err" ] || fail "man warns: $(cat "$scratch/man.err")"
grep -q '^NAME' <<<"$page" || fail "formatted page has no NAME: $page"
tr -s ' ' <<<"$page" | grep 'quorvex - write one message' >/dev/null || fail "formatted page has no name line: $page"

in_root --purge quorvex >>"$scratch/dpkg.log" 2>&1 || fail "dpkg --purge: $(cat "$scratch/dpkg.log")"
in_root --status quorvex >/dev/null 2>&1 && fail "still installed after --purge"
left=$(find "$root" -path "$root/var/lib/dpkg" -prune -o ! -type d -print)
[ -z "$left" ] || fail "left behind after --purge: $left"

rm -rf "$scratch"
echo "package $(basename "$deb"): lintian clean, installs, runs and removes"
