#!/usr/bin/env bash
# Builds the Debian package from build/, installs it, and makes and runs a
# self-extracting file with the installed selfx. On CI (CI=true, as root) the package
# is installed for real with dpkg; elsewhere it is unpacked into a scratch folder,
# so that a developer's system stays as it was.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/selfx_*.deb | head -n 1)
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
  dpkg -i "$deb" >/dev/null
  selfx=/usr/bin/selfx
  stub=/usr/share/selfx/SELFX.EXE
  man -w selfx >/dev/null 2>&1 || test -f /usr/share/man/man1/selfx.1.gz || test -f /usr/share/man/man1/selfx.1
else
  dpkg -x "$deb" "$work/root"
  selfx="$work/root/usr/bin/selfx"
  stub="$work/root/usr/share/selfx/SELFX.EXE"
  test -f "$work/root/usr/share/man/man1/selfx.1" || test -f "$work/root/usr/share/man/man1/selfx.1.gz"
fi

mkdir -p "$work/out" "$work/cat"
(cd "$root/examples" && "$selfx" make --quiet "$work/DEMO.EXE" README.TXT DOCS)
(cd "$work/out" && "$selfx" run ../DEMO.EXE >/dev/null)
diff -r "$root/examples" "$work/out"
# The installed bare stub makes a working file from a bare archive too.
(cd "$root/examples" && "$selfx" make --quiet --archive-only "$work/DEMO.ARC" README.TXT DOCS)
cat "$stub" "$work/DEMO.ARC" > "$work/CAT.EXE"
(cd "$work/cat" && "$selfx" run ../CAT.EXE /Q >/dev/null)
diff -r "$root/examples" "$work/cat"
echo "package-test: $(basename "$deb") installs, and its selfx makes and runs a file"
