#!/usr/bin/env bash
# The whole test suite from a fresh clone: installs what is missing, builds once, and
# runs every test in parallel (the DOS tests under DOSBox carry the label "dos":
# ctest --test-dir build -L dos). Then the host tests run again under AddressSanitizer
# and UndefinedBehaviorSanitizer (SANITIZE=0 skips it), and each fuzz target gets about
# a minute of one core (FUZZ_SECONDS=N runs them all for N seconds; 0 skips it). Last,
# the tree builds with the Makefile generator at full parallelism (MAKEFILE_BUILD=0
# skips it), where two targets owning one output would race. And selfx.exe for Windows is
# cross-built and tested under Wine (WINDOWS=0 skips it; scripts/windows-test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh </dev/null
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build -j"$(nproc)" --output-on-failure </dev/null
if [ "${SANITIZE:-1}" != 0 ]; then
  cmake -S . -B build-asan -G Ninja -DSELFX_SANITIZE=ON >/dev/null
  cmake --build build-asan -j"$(nproc)" --target selfx_tests selfx
  build-asan/tests/selfx_tests --gtest_brief=1 </dev/null
fi
seconds=${FUZZ_SECONDS:-}
if [ "$seconds" != 0 ]; then
  scripts/fuzz.sh ${seconds:+"$seconds"} </dev/null
fi
if [ "${WINDOWS:-1}" != 0 ]; then
  scripts/windows-test.sh </dev/null
fi
if [ "${MAKEFILE_BUILD:-1}" != 0 ]; then
  scripts/makefile-build-test.sh </dev/null
fi
