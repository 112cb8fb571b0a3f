#!/usr/bin/env bash
# Fuzzes the stub: a whole run on arbitrary archives, each decoder on arbitrary entry
# data, and the native reader (locator, walk, decoding) on arbitrary whole files, under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#   scripts/fuzz.sh [SECONDS]   every target for SECONDS (default 60), all at once;
#                               FUZZ_WORKERS=N runs N processes per target (default 1),
#                               FUZZ_MAX_LEN=B caps an input at B bytes (default 1024)
# Findings land in build-fuzz/findings/; turn each into a small file in
# tests/fuzz/regressions/ (named after what it shows) and the test run replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build="$root/build-fuzz"
"$root/scripts/install-deps.sh" fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DSELFX_FUZZ=ON -DSELFX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

# Seeds: archives the writer makes of the example files, by every method, and the
# entry data inside them for the decoder targets.
corpus="$build/corpus"
rm -rf "$corpus"
rm -rf "$build/findings"
mkdir -p "$corpus/stub" "$corpus/reader" "$build/findings"
for m in 1 2 3 4 5 6 8 9; do
  mkdir -p "$corpus/$m"
  (cd "$root/examples" && "$build/selfx" make --quiet --archive-only --method "$m" "$corpus/stub/m$m.arc" README.TXT DOCS)
  "$build/tests/fuzz/entry_data" "$corpus/stub/m$m.arc" "$corpus/$m"
  cp "$corpus/stub/m$m.arc" "$corpus/reader/"
  # the stub target takes one byte of options first
  printf '\x00' | cat - "$corpus/stub/m$m.arc" > "$corpus/stub/t$m" && rm "$corpus/stub/m$m.arc"
done
# An archive behind a small program whose MZ header says where its load module ends.
python3 -c 'import sys; a = open(sys.argv[1], "rb").read(); h = bytearray(32); h[0:2] = b"MZ"; h[2] = 96; h[4] = 1; h[8] = 2; open(sys.argv[2], "wb").write(bytes(h) + bytes(64) + a)' \
  "$corpus/reader/m9.arc" "$corpus/reader/behind_a_program"
for f in "$root"/tests/fuzz/regressions/*; do [ -f "$f" ] && cp "$f" "$corpus/stub/"; done

workers=${FUZZ_WORKERS:-1}
run() { # target corpus
  mkdir -p "$build/findings/$1"
  (cd "$build/findings/$1" && "$build/tests/fuzz/$1" -jobs="$workers" -workers="$workers" \
     -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-1024}" -timeout=10 -rss_limit_mb=2048 \
     -dict="$root/tests/fuzz/archive.dict" "$2" >/dev/null 2>&1) &
}
run stub_fuzzer "$corpus/stub"
run reader_fuzzer "$corpus/reader"
for m in 3 4 5 6 8 9; do run "decoder_${m}_fuzzer" "$corpus/$m"; done
wait
failed=0
for dir in "$build"/findings/*/; do
  target=$(basename "$dir")
  runs=$(cat "$dir"/fuzz-*.log 2>/dev/null | sed -n 's/^Done \([0-9]*\) runs.*/\1/p' | awk '{s += $1} END {print s + 0}')
  found=$(ls "$dir" | grep -E '^(crash|timeout|leak|oom)-' || true)
  printf '%-20s %12s runs in %ss x %s%s\n' "$target" "$runs" "$seconds" "$workers" "${found:+   FOUND: $found}"
  [ -z "$found" ] || failed=1
done
if [ "$failed" != 0 ]; then
  echo "fuzz: findings in build-fuzz/findings/; save each as a small named file in tests/fuzz/regressions/"
  exit 1
fi
echo "fuzz: no findings"
