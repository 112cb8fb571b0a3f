#!/usr/bin/env bash
# selfx.exe for Windows: cross-built with mingw-w64 into build-windows/ from the Linux
# build's SELFX.EXE and page (build/, which must be built first), its reader and maker
# checked under Wine against the Linux selfx (tests/windows/wine_test.py), then the .zip
# for Windows users made by cpack, unpacked with unzip, and its selfx.exe run once.
# Wine's prefix lives in build-windows/wine and boots once.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
windows="$root/build-windows"
for tool in x86_64-w64-mingw32-g++-posix wine unzip; do
  if ! command -v "$tool" >/dev/null; then
    echo "windows-test: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
cmake -S "$root" -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DSELFX_HOST_BUILD="$build" >/dev/null
cmake --build "$windows" -j"$(nproc)" >/dev/null

export WINEPREFIX="$windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 300 wineboot --init >/dev/null 2>&1 || true
timeout 600 python3 "$root/tests/windows/wine_test.py" "$build/selfx" "$windows/selfx.exe" "$windows/wine_test"

(cd "$windows" && cpack -G ZIP >/dev/null)
zip=$(ls -t "$windows"/selfx-*-win64.zip | head -n 1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip" -d "$work"
top="$work/$(basename "$zip" .zip)"
for f in selfx.exe SELFX.EXE README.md web/index.html web/selfx-wasm.js; do
  test -f "$top/$f" || { echo "windows-test: $(basename "$zip") lacks $f" >&2; exit 1; }
done
cmp "$top/SELFX.EXE" "$build/SELFX.EXE"
(cd "$root/examples" && timeout 120 wine "$top/selfx.exe" make -q "$work/DEMO.EXE" README.TXT DOCS)
timeout 120 wine "$top/selfx.exe" test "$work/DEMO.EXE" >/dev/null
echo "windows-test: selfx.exe agrees with selfx under Wine, and $(basename "$zip") holds a working selfx.exe"
