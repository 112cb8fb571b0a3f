#!/usr/bin/env bash
# Builds the Debian package from build/, checks it with lintian (no error allowed),
# installs it, and makes and runs a self-extracting file with the installed selfx.
# On CI (CI=true, as root) the package is installed for real with dpkg; elsewhere it
# is unpacked into a scratch folder, so that a developer's system stays as it was.
# Then `cmake --install` into a scratch prefix, and the documented way back out of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/scripts/install-deps.sh" </dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/selfx_*.deb | head -n 1)
# Its findings are shown; an error fails the test. (It notes that it runs as root,
# as CI does: that is no finding about the package.)
if ! lintian --fail-on error "$deb" 2> >(grep -v '^running with root privileges' >&2); then
  echo "package-test: lintian finds errors in $(basename "$deb")" >&2
  exit 1
fi
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
  dpkg -i "$deb" >/dev/null
  selfx=/usr/bin/selfx
  stub=/usr/share/selfx/SELFX.EXE
  test -f /usr/share/man/man1/selfx.1.gz
else
  dpkg -x "$deb" "$work/root"
  selfx="$work/root/usr/bin/selfx"
  stub="$work/root/usr/share/selfx/SELFX.EXE"
  test -f "$work/root/usr/share/man/man1/selfx.1.gz"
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

# cmake --install and its way back, as the README gives them; a manifest of the
# developer's own install is kept as it was.
manifest="$build/install_manifest.txt"
[ -f "$manifest" ] && cp "$manifest" "$work/manifest.kept"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/selfx" && test -f "$work/prefix/share/selfx/SELFX.EXE"
xargs rm < "$manifest"
rm -f "$manifest"
[ -f "$work/manifest.kept" ] && cp "$work/manifest.kept" "$manifest"
if [ -n "$(find "$work/prefix" -type f)" ]; then
  echo "package-test: files left behind after removing what install_manifest.txt names" >&2
  exit 1
fi
echo "package-test: $(basename "$deb") passes lintian, installs, and its selfx makes and runs a file"
