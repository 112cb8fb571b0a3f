#!/usr/bin/env bash
# First `cmake --install` into a scratch prefix, which strips the tool. Then builds the
# Debian package from build/, checks it with lintian (no error and no warning allowed),
# installs it, and makes and runs a self-extracting file with the installed selfx; its
# shell completions pass `bash -n` and `zsh -n`. On CI (CI=true, as root) the package
# is installed for real with dpkg and removed at the end; elsewhere it is unpacked into
# a scratch folder, so that a developer's system stays as it was. Last, the uninstall
# target takes the prefix's files away, and only those, although cpack has rewritten
# CMake's own install_manifest.txt with the package's paths in between.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$root/scripts/install-deps.sh" </dev/null

# A record of the developer's own install is kept as it was.
record="$build/install_record.txt"
if [ -f "$record" ]; then cp "$record" "$work/record.kept"; fi
symbols() { readelf -S "$1" | grep -q '\.symtab'; }
DEB_BUILD_OPTIONS=nostrip cmake --install "$build" --prefix "$work/symbols" >/dev/null
symbols "$work/symbols/bin/selfx"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -x "$work/prefix/bin/selfx" && test -f "$work/prefix/share/selfx/SELFX.EXE"
if symbols "$work/prefix/bin/selfx"; then
  echo "package-test: cmake --install left the tool unstripped" >&2
  exit 1
fi

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/selfx_*.deb | head -n 1)
# Its findings are shown; an error or a warning fails the test. (It notes that it runs
# as root, as CI does: that is no finding about the package.)
if ! lintian --fail-on error,warning "$deb" 2> >(grep -v '^running with root privileges' >&2); then
  echo "package-test: lintian finds errors or warnings in $(basename "$deb")" >&2
  exit 1
fi
if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
  dpkg -i "$deb" >/dev/null
  installed=
else
  dpkg -x "$deb" "$work/root"
  installed="$work/root"
fi
selfx="$installed/usr/bin/selfx"
stub="$installed/usr/share/selfx/SELFX.EXE"
bash_completion="$installed/usr/share/bash-completion/completions/selfx"
zsh_completion="$installed/usr/share/zsh/vendor-completions/_selfx"
page="$installed/usr/share/selfx/web"
package_files=("$selfx" "$stub" "$installed/usr/share/man/man1/selfx.1.gz" "$bash_completion" "$zsh_completion"
               "$page/index.html" "$page/selfx-wasm.js" "$page/page.js" "$page/worker.js")
ls "${package_files[@]}" >/dev/null
# The page installed is the page built, file for file.
for f in "$build"/web/*; do cmp "$f" "$page/$(basename "$f")"; done
bash -n "$bash_completion"
if command -v zsh >/dev/null; then zsh -n "$zsh_completion"; fi

mkdir -p "$work/out" "$work/cat"
(cd "$root/examples" && "$selfx" make --quiet "$work/DEMO.EXE" README.TXT DOCS)
(cd "$work/out" && "$selfx" run ../DEMO.EXE >/dev/null)
diff -r "$root/examples" "$work/out"
# The installed bare stub makes a working file from a bare archive too.
(cd "$root/examples" && "$selfx" make --quiet --archive-only "$work/DEMO.ARC" README.TXT DOCS)
cat "$stub" "$work/DEMO.ARC" > "$work/CAT.EXE"
(cd "$work/cat" && "$selfx" run ../CAT.EXE /Q >/dev/null)
diff -r "$root/examples" "$work/cat"

# The way back out of the prefix, as the README gives it: the prefix's files go, the
# package's stay.
cmake --build "$build" --target uninstall >/dev/null
rm -f "$record"
if [ -f "$work/record.kept" ]; then cp "$work/record.kept" "$record"; fi
if [ -n "$(find "$work/prefix" -type f)" ]; then
  echo "package-test: files left behind in the prefix after the uninstall target" >&2
  exit 1
fi
if ! ls "${package_files[@]}" >/dev/null; then
  echo "package-test: the uninstall target removed the package's files" >&2
  exit 1
fi
if [ -z "$installed" ]; then
  dpkg -r selfx >/dev/null
fi
echo "package-test: $(basename "$deb") passes lintian, installs, and its selfx makes and runs a file"
