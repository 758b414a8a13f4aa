#!/usr/bin/env bash
# Benchmarks a save putting every untouched line back in the form it was read (its line end,
# stray bytes) after large changes: Replace All, a block moved, repeated lines changed, and a
# block of repeated messages cut and pasted at the end (20,000 lines; the bench also counts the
# untouched lines that lost their own line end). Prints the milliseconds of each.
# Needs a built tree (scripts/build.sh). Usage: scripts/bench-save.sh [line counts...]
set -euo pipefail
cd "$(dirname "$0")/.."
./build/bench/orvinta_save_bench "$@"
