#!/usr/bin/env bash
# The main job end to end: set up, build, pack examples/ into a self-extracting
# DEMO.EXE, run it on this machine (selfx run) and under DOSBox (selfx dos), and
# check that both gave back the example files byte for byte.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j"$(nproc)"

selfx="$root/build/selfx"
out="$root/build/demo"
rm -rf "$out"
mkdir -p "$out/host" "$out/dos"

echo "== selfx make DEMO.EXE README.TXT DOCS"
(cd "$root/examples" && "$selfx" make "$out/DEMO.EXE" README.TXT DOCS)
echo "== selfx list DEMO.EXE"
"$selfx" list "$out/DEMO.EXE"

echo "== selfx run DEMO.EXE   (on this machine)"
cp "$out/DEMO.EXE" "$out/host/"
(cd "$out/host" && "$selfx" run DEMO.EXE)
echo
echo "== selfx dos DEMO.EXE   (under DOSBox)"
cp "$out/DEMO.EXE" "$out/dos/"
(cd "$out/dos" && "$selfx" dos DEMO.EXE)
echo

for where in host dos; do
  rm "$out/$where/DEMO.EXE"
  diff -r "$root/examples" "$out/$where" >/dev/null || { echo "demo: the $where run did not give back examples/"; exit 1; }
done
echo "== both runs gave back examples/ byte for byte (in $out/host and $out/dos)"
