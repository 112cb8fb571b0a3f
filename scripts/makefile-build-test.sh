#!/usr/bin/env bash
# The build under CMake's default generator, Unix Makefiles, at full parallelism, in
# build-make/. There every target's build file holds the rules for the outputs it
# depends on unless a target it depends on owns them, so two targets that list the
# same output without depending on each other run its rule twice at once. The check
# finds any output whose rule is in two targets' build files; then the whole tree is
# built once, and the DOS programs and their embedding are rebuilt from clean a few
# times (ROUNDS=N), as a race would show.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-make
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build" -G "Unix Makefiles" >/dev/null

# An output is the target of a rule with a recipe; a target's own files lie under
# CMakeFiles/NAME.dir/.
shared=$(find "$build" -name build.make -path '*/CMakeFiles/*' -exec awk '
    FNR == 1 { rule = "" }
    /^[^\t#][^:=]*: / { rule = $1; sub(/:$/, "", rule); next }
    /^\t/ && rule != "" { print rule, FILENAME; rule = "" }
    /^$/ { rule = "" }' {} + |
  grep -v -e '^CMakeFiles/' -e '^[^ ]*/CMakeFiles/' -e '^cmake_force ' -e '^\.PHONY ' |
  sort | awk '{ n[$1]++; files[$1] = files[$1] "\n  " $2 }
              END { for (o in n) if (n[o] > 1) print o ":" files[o] }')
if [ -n "$shared" ]; then
  echo "makefile-build-test: outputs whose rules are in more than one target's build file:" >&2
  echo "$shared" >&2
  exit 1
fi

cmake --build "$build" -j"$jobs" >/dev/null
for round in $(seq "${ROUNDS:-3}"); do
  rm -f "$build"/SELFX.EXE "$build"/dos/selfx.raw "$build"/dos/*.o "$build"/*.COM "$build"/*_bytes.cpp
  cmake --build "$build" -j"$jobs" --target selfx_stub_bytes >/dev/null
done
echo "makefile-build-test: every output has one owner; the Makefile build passes at -j$jobs"
