#!/usr/bin/env bash
# Fuzzes the stub: a whole run on arbitrary archives, each decoder on arbitrary entry
# data, the native reader (locator, walk, decoding) on arbitrary whole files, selfx
# extract writing to disk among links that lead out, and the page's engine (its wasm
# exports built for this machine) as the Worker calls it, under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#   scripts/fuzz.sh [SECONDS]   every target for SECONDS, all at once (by default long
#                               enough for each to get about a minute of one core);
#                               FUZZ_WORKERS=N runs N processes per target (default 1),
#                               FUZZ_MAX_LEN=B caps an input at B bytes (default 1024)
# Findings land in build-fuzz/findings/; turn each into a small file in
# tests/fuzz/regressions/ (named after what it shows) and the test run replays it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
"$root/scripts/install-deps.sh" fuzz
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DSELFX_FUZZ=ON -DSELFX_TESTS=OFF >/dev/null
# Quiet when it builds; the whole log when it does not, so that a broken target is seen.
if ! log=$(cmake --build "$build" -j"$(nproc)" 2>&1); then
  printf '%s\n' "$log" >&2
  echo "fuzz: the fuzz targets do not build" >&2
  exit 1
fi
# By default each target gets about a minute of one core. They share the cores: the
# ten on a 2-core CI machine get a fifth of one each, so the run takes five minutes
# there (its builds and tests take some ten of the 90), one minute on ten cores. A
# minute takes each target well past its seeds, tens of thousands of runs for extract
# and method 9, hundreds of thousands for the others, which is where a change that
# breaks a property shows first; the long hunts are local runs (scripts/fuzz.sh 600).
targets=$(find "$build/tests/fuzz" -maxdepth 1 -name '*_fuzzer' -type f | wc -l)
cores=$(nproc)
seconds=${1:-$((60 * targets / (cores < targets ? cores : targets)))}

# Seeds: archives the writer makes of the example files, by every method, and the
# entry data inside them for the decoder targets.
corpus="$build/corpus"
rm -rf "$corpus"
rm -rf "$build/findings"
mkdir -p "$corpus/stub" "$corpus/reader" "$corpus/extract" "$corpus/page" "$build/findings"
for m in 1 2 3 4 5 6 8 9; do
  mkdir -p "$corpus/$m"
  (cd "$root/examples" && "$build/selfx" make --quiet --archive-only --method "$m" "$corpus/stub/m$m.arc" README.TXT DOCS)
  "$build/tests/fuzz/entry_data" "$corpus/stub/m$m.arc" "$corpus/$m"
  cp "$corpus/stub/m$m.arc" "$corpus/reader/"
  # the stub target takes one byte of options first, extract two, the page one:
  # here Test all, then Download all
  printf '\x00\x00' | cat - "$corpus/stub/m$m.arc" > "$corpus/extract/t$m"
  printf '\x03' | cat - "$corpus/stub/m$m.arc" > "$corpus/page/t$m"
  printf '\x00' | cat - "$corpus/stub/m$m.arc" > "$corpus/stub/t$m" && rm "$corpus/stub/m$m.arc"
done
# For extract, entries named as the links, the kept file and the folder in the way it
# finds in its output folder, under each choice of options; and enciphered entries
# with their password (-P, and the page's password field).
traps="$build/traps"
rm -rf "$traps" && mkdir -p "$traps/SUB"
for f in F.TXT D.TXT E.TXT G.TXT SUB/IN.TXT; do echo "$f" > "$traps/$f"; done
(cd "$traps" && "$build/selfx" make --quiet --archive-only "$traps/t.arc" F.TXT D.TXT E.TXT G.TXT SUB)
for o in 00 21 23 25 29 2d 33 35 3f 63 a1 e5; do
  printf "\x$o\x00" | cat - "$traps/t.arc" > "$corpus/extract/traps$o"
done
(cd "$root/examples" && "$build/selfx" make --quiet --archive-only --password SECRET "$traps/p.arc" README.TXT DOCS)
printf '\x00\x01' | cat - "$traps/p.arc" > "$corpus/extract/password"
printf '\x0b\x06SECRET' | cat - "$traps/p.arc" > "$corpus/page/password"
# An archive behind a small program whose MZ header says where its load module ends.
python3 -c 'import sys; a = open(sys.argv[1], "rb").read(); h = bytearray(32); h[0:2] = b"MZ"; h[2] = 96; h[4] = 1; h[8] = 2; open(sys.argv[2], "wb").write(bytes(h) + bytes(64) + a)' \
  "$corpus/reader/m9.arc" "$corpus/reader/behind_a_program"
# Saved findings seed their own target, which runs them first: extract_* and page_*
# files are inputs of those targets, every other one a stub input.
for f in "$root"/tests/fuzz/regressions/*; do
  [ -f "$f" ] || continue
  case "$(basename "$f")" in
    extract_*) cp "$f" "$corpus/extract/" ;;
    page_*) cp "$f" "$corpus/page/" ;;
    *) cp "$f" "$corpus/stub/" ;;
  esac
done

workers=${FUZZ_WORKERS:-1}
run() { # target corpus [libFuzzer options]
  local target=$1 seeds=$2
  shift 2
  mkdir -p "$build/findings/$target"
  # An absolute prefix: the extract target works in folders of its own.
  (cd "$build/findings/$target" && "$build/tests/fuzz/$target" -jobs="$workers" -workers="$workers" \
     -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-1024}" -timeout=10 -rss_limit_mb=2048 \
     -artifact_prefix="$build/findings/$target/" -dict="$root/tests/fuzz/archive.dict" "$@" "$seeds" \
     >/dev/null 2>&1) &
}
run stub_fuzzer "$corpus/stub"
run reader_fuzzer "$corpus/reader"
for m in 3 4 5 6 8 9; do run "decoder_${m}_fuzzer" "$corpus/$m"; done
# selfx extract prints a line per file; libFuzzer keeps its own report and the
# sanitizers' on a copy of stderr.
run extract_fuzzer "$corpus/extract" -close_fd_mask=3
run page_fuzzer "$corpus/page"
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
