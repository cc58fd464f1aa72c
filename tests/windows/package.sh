#!/usr/bin/env bash
# tools/package-windows packs the quorvex.exe of this build: the zip is
# unpacked and holds the exe, README.txt and LICENSE.txt with CR LF line
# ends, and the Task Scheduler's batch file; the exe has the manifest
# (long paths), the version resource and no debug sections, and runs under
# Wine (--version).
#   package.sh BUILD-DIR WINE-RUN
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build="$1"
wine_run="$2"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
version=$(sed -n 's/^project(quorvex VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
zip=$(QUORVEX_WINDOWS_BUILD="$build" QUORVEX_PACKAGE_DIR="$scratch" "$root/tools/package-windows" --built) ||
  fail "tools/package-windows failed"
[ "$zip" = "$scratch/quorvex-$version-win64.zip" ] || fail "the zip is $zip"
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "$zip") || fail "the zip does not unpack"
top="$scratch/unpacked/quorvex-$version-win64"
members="$(cd "$scratch/unpacked" && find . -type f | LC_ALL=C sort | tr '\n' ' ')"
want="./quorvex-$version-win64/LICENSE.txt ./quorvex-$version-win64/README.txt ./quorvex-$version-win64/quorvex.exe ./quorvex-$version-win64/send-message.cmd "
[ "$members" = "$want" ] || fail "the zip holds: $members"
for text in README.txt LICENSE.txt send-message.cmd; do
  lines=$(wc -l <"$top/$text")
  crlf=$(grep -c $'\r$' "$top/$text")
  [ "$lines" -gt 0 ] && [ "$lines" = "$crlf" ] || fail "$text: $crlf of $lines lines end in CR LF"
done
tr -d '\r' <"$top/README.txt" | cmp -s - "$root/doc/windows.md" || fail "README.txt is not doc/windows.md"
grep -q 'MIT' "$top/LICENSE.txt" || fail "LICENSE.txt is no licence"
grep -q 'quorvex.exe .*--append --message' "$top/send-message.cmd" || fail "the batch file runs no batch"
cmp -s "$top/quorvex.exe" "$build/quorvex.exe" || fail "the exe is not the build's"
objdump=x86_64-w64-mingw32-objdump
if "$objdump" -h "$top/quorvex.exe" | grep '\.debug' >/dev/null; then
  grep -q 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" && fail "the release exe has debug sections"
fi
grep -q 'longPathAware' "$top/quorvex.exe" || fail "the exe has no manifest for long paths"
strings -n 3 -el "$top/quorvex.exe" | grep -x "$version" >/dev/null && strings -n 3 -el "$top/quorvex.exe" | grep -x 'ProductVersion' >/dev/null ||
  fail "the exe has no version resource"
shown=$("$wine_run" "$top/quorvex.exe" --version | tr -d '\r' | sed -n 1p)
[ "$shown" = "quorvex $version" ] || fail "the exe under Wine says '$shown'"
echo "PASS: quorvex-$version-win64.zip holds the exe, the texts with CR LF and the batch file; the exe runs"
