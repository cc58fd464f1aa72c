#!/usr/bin/env bash
# Two builds of the same sources give the same bytes: the sources are copied
# into two folders of different names and depths, the second copy's files
# dated years back, and each is configured, built (Release, the program and
# what the package holds) and packaged by cpack in a build folder of its own,
# one after the other, under different umasks and time zones (the packing
# itself under umask 022, as tools/package does it: cpack gives the members
# of the archive the modes its files get from the umask). The programs
# and the .deb files must be byte for byte the same, and neither folder's
# path may appear in them, and the same error gives the same report address
# from either. The date in the package is the last commit's
# (SOURCE_DATE_EPOCH), as tools/package sets it. Then quorvex.exe, built
# with the Windows cross compiler in both folders, the same way, and the zip
# tools/package-windows packs of it.
# Everything happens in SCRATCH, which is removed once the checks pass.
# Exits 77 (skipped) when a tool it needs is missing.
# With ARCH (arm64, armhf), the same for the cross build's program and
# package for that architecture (cmake/toolchain-ARCH.cmake), without the
# Windows part and without the report (the target's program runs here only
# under an emulator).
#
#   reproducible_check.sh SOURCE_DIR SCRATCH [JOBS [ARCH]]
set -euo pipefail
source=$1 scratch=$2 jobs=${3:-2} arch=${4:-}
export LC_ALL=C.UTF-8 PATH="$PATH:/usr/sbin:/sbin"

for tool in cmake cpack dpkg-deb strings; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (tools/deps-test installs it)"
    exit 77
  fi
done

rm -rf "$scratch"
mkdir -p "$scratch"
fail() {
  echo "FAIL: $*" >&2
  echo "(files kept in $scratch)" >&2
  exit 1
}

if epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null) && [ -n "$epoch" ]; then
  export SOURCE_DATE_EPOCH=$epoch
else
  export SOURCE_DATE_EPOCH=1798142400  # no history: any fixed date will do
fi

# The files of the checkout as a clone has them (with what is not yet
# committed), without build folders.
copy_sources() {  # to
  mkdir -p "$1"
  if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
      xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
      xargs -0 -r cp --parents -t "$1")
  else
    (cd "$source" && find . -path './build*' -prune -o -type f -print0 | xargs -0 cp --parents -t "$1")
  fi
}

build() {  # sources, build folder, umask, time zone
  local cross=()
  [ -z "$arch" ] || cross=(-DCMAKE_TOOLCHAIN_FILE="$1/cmake/toolchain-$arch.cmake")
  (
    umask "$3"
    export TZ=$4
    cmake -S "$1" -B "$2" "${cross[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQUORVEX_BENCH=OFF \
      -DQUORVEX_SANITIZE=OFF -DQUORVEX_FUZZ=OFF >"$2.log" 2>&1 &&
      cmake --build "$2" -j"$jobs" --target quorvex quorvex_docs >>"$2.log" 2>&1 &&
      (cd "$2" && umask 022 && cpack -G DEB -B "$2/out" >>"$2.log" 2>&1)
  ) || fail "the build in $2: $(tail -20 "$2.log")"
}

one=$scratch/one/quorvex
two=$scratch/second-place/deeper/q
copy_sources "$one"
copy_sources "$two"
find "$two" -exec touch -h -d '2001-02-03 04:05:06' {} +
build "$one" "$one/build-release" 022 UTC
build "$two" "$scratch/second-place/out-of-tree" 002 Pacific/Auckland

cd "$scratch"
first=(one/quorvex/build-release/quorvex one/quorvex/build-release/out/quorvex_*.deb)
second=(second-place/out-of-tree/quorvex second-place/out-of-tree/out/quorvex_*.deb)
for i in 0 1; do
  [ -f "${first[$i]}" ] && [ -f "${second[$i]}" ] || fail "missing: ${first[$i]} or ${second[$i]}"
  if ! cmp -s "${first[$i]}" "${second[$i]}"; then
    if command -v diffoscope >/dev/null; then
      diffoscope --text "$scratch/diffoscope.txt" "${first[$i]}" "${second[$i]}" >/dev/null 2>&1 || true
      fail "${first[$i]} and ${second[$i]} differ: $(head -40 "$scratch/diffoscope.txt")"
    fi
    fail "${first[$i]} and ${second[$i]} differ: $(cmp -l "${first[$i]}" "${second[$i]}" | wc -l) bytes"
  fi
done

# The same error gives the same report address from either program: F4
# meeting a directory in the place of 2.bbs, in the full-screen program
# (the end-to-end case, in tmux, says the address last).
report_address() {  # program
  local said
  said=$(bash "$source/tests/e2e/file_error_report.sh" "$1") || fail "the report with $1: $said"
  echo "${said##* }"
}
address=""
if [ -z "$arch" ] && command -v tmux >/dev/null; then
  address=$(report_address "$scratch/${first[0]}")
  [[ "$address" =~ ^[0-9A-F]{4}:[0-9A-F]{4}$ ]] || fail "no report address: $address"
  other=$(report_address "$scratch/${second[0]}")
  [ "$address" = "$other" ] || fail "the reports' addresses differ: $address and $other"
fi

# No trace of where it was built: neither folder's path in the program (with
# its debug information) nor in any file of the package.
dpkg-deb -x "${first[1]}" "$scratch/extracted"
for place in "$scratch" "$source" "$(cd "$source" && pwd -P)"; do
  for file in "${first[0]}" $(find "$scratch/extracted" -type f); do
    if strings -a "$file" | grep -F "$place" >/dev/null; then
      fail "$file holds the path $place: $(strings -a "$file" | grep -F "$place" | head -3)"
    fi
  done
done
# The package's files carry the last commit's date, not the build's.
stamps=$(dpkg-deb --fsys-tarfile "${first[1]}" | TZ=UTC tar -t --full-time -v | awk '{print $4" "$5}' | sort -u)
want=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
[ "$stamps" = "$want" ] || fail "the package's files are dated $stamps, not the last commit's $want"

sum=$(sha256sum "${first[1]}" | cut -c1-16)
echo "reproducible: the program and $(basename "${first[1]}") (sha256 $sum...) are the same from two folders"
[ -z "$address" ] || echo "the same error is reported at $address by both"

# quorvex.exe the same way, where the Windows cross compiler is installed
# (tools/deps-windows): the same bytes, no path in them, and no time stamp in
# the executable's header.
if [ -n "$arch" ]; then
  :  # the Windows exe is the native suite's check
elif command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v x86_64-w64-mingw32-objdump >/dev/null; then
  build_windows() {  # sources, build folder, umask, time zone
    (
      umask "$3"
      export TZ=$4
      cmake -S "$1" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$1/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_TESTING=OFF >"$2.log" 2>&1 &&
        cmake --build "$2" -j"$jobs" --target quorvex >>"$2.log" 2>&1
    ) || fail "the Windows build in $2: $(tail -20 "$2.log")"
  }
  build_windows "$one" "$one/build-windows" 022 UTC
  build_windows "$two" "$scratch/second-place/windows" 002 Pacific/Auckland
  exe=one/quorvex/build-windows/quorvex.exe
  cmp -s "$exe" second-place/windows/quorvex.exe ||
    fail "$exe and second-place/windows/quorvex.exe differ: $(cmp -l "$exe" second-place/windows/quorvex.exe | wc -l) bytes"
  for place in "$scratch" "$source" "$(cd "$source" && pwd -P)"; do
    ! strings -a "$exe" | grep -F "$place" >/dev/null || fail "$exe holds the path $place"
  done
  stamp=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
  [ "$(TZ=UTC date -d "$stamp" +%s)" = 0 ] || fail "$exe has a time stamp in its header: $stamp"
  echo "reproducible: quorvex.exe (sha256 $(sha256sum "$exe" | cut -c1-16)...) is the same from two folders"
  # ... and the zip of each, packed by its own copy's tools/package-windows
  # under its umask and time zone.
  if command -v zip >/dev/null; then
    pack_windows() {  # sources, build folder, umask, time zone
      (
        umask "$3"
        export TZ=$4
        mkdir -p "$2/zip"
        QUORVEX_WINDOWS_BUILD="$2" QUORVEX_PACKAGE_DIR="$2/zip" "$1/tools/package-windows" --built >"$2/zip.log" 2>&1
      ) || fail "tools/package-windows in $2: $(tail -5 "$2/zip.log")"
    }
    pack_windows "$one" "$one/build-windows" 022 UTC
    pack_windows "$two" "$scratch/second-place/windows" 077 Pacific/Auckland
    zips=("$one"/build-windows/zip/quorvex-*-win64.zip "$scratch"/second-place/windows/zip/quorvex-*-win64.zip)
    [ -f "${zips[0]}" ] && [ -f "${zips[1]}" ] || fail "missing: ${zips[*]}"
    cmp -s "${zips[0]}" "${zips[1]}" ||
      fail "the Windows zips differ: $(cmp -l "${zips[0]}" "${zips[1]}" | wc -l) bytes"
    echo "reproducible: $(basename "${zips[0]}") (sha256 $(sha256sum "${zips[0]}" | cut -c1-16)...) is the same from two folders"
  else
    echo "note: no zip (tools/deps-windows installs it); the Windows zip is left out"
  fi
else
  echo "note: no Windows cross compiler (tools/deps-windows installs it); quorvex.exe is left out"
fi
rm -rf "$scratch"
