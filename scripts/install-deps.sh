#!/usr/bin/env bash
# Installs what building and testing selfx needs on Debian, and only what is missing:
# the toolchain, GoogleTest and Google Benchmark, DOSBox (the DOS tests) and ncompress
# (the compress oracle), lintian (the package check), clang and lld (the page's
# WebAssembly build), Chromium, its driver, Selenium, Firefox, WebKitGTK's driver, Xvfb and
# unzip (the page's browser tests), zip (the benchmarks' peer), and
# the x86 emulator and disassembler that run the stub's entry code as an 8086 and a 286
# would, zsh (the check of the zsh completion), and mingw-w64 and Wine (selfx.exe for
# Windows, cross-built and tested under Wine); with the argument "fuzz", clang's
# sanitizer runtimes for the fuzz targets. Safe to run again; quiet unless something
# goes wrong.
set -euo pipefail

packages=(cmake ninja-build g++ libgtest-dev libbenchmark-dev dosbox ncompress python3 dpkg-dev man-db lintian
          clang lld chromium chromium-driver python3-selenium firefox-esr webkit2gtk-driver xvfb unzip zip
          python3-unicorn python3-capstone
          zsh mingw-w64 g++-mingw-w64-x86-64-posix wine wine64)
if [ "${1:-}" = fuzz ]; then
  packages+=(clang libclang-rt-dev)
fi
# Where the host is not x86, the DOS stub is built by the i686 cross compiler.
case "$(uname -m)" in
  x86_64 | i?86) ;;
  *) packages+=(g++-i686-linux-gnu binutils-i686-linux-gnu) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" != "install ok installed" ]; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "install-deps.sh: missing ${missing[*]}, and neither root nor sudo is available" >&2
  exit 1
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
export DEBIAN_FRONTEND=noninteractive
if ! "${as_root[@]}" apt-get update -qq >"$log" 2>&1 ||
   ! "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >>"$log" 2>&1; then
  cat "$log" >&2
  echo "install-deps.sh: could not install ${missing[*]}" >&2
  exit 1
fi
echo "install-deps.sh: installed ${missing[*]}"
