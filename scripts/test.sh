#!/usr/bin/env bash
# Runs the whole test suite of a configured and built tree (default: build/) in
# parallel; the DOS tests under DOSBox carry the label "dos" (ctest -L dos / -LE dos).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
exec ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
