#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
cd build
status=0
ctest --output-on-failure --parallel "$(nproc)" --timeout 900 || status=$?
if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTest.log ]; then
    # The suites' own logs are long; repeat each failed check with its place at the very end.
    echo
    echo "Failed checks:"
    grep -a -A8 -E '^(FAIL!|XPASS)' Testing/Temporary/LastTest.log | grep -a -E '^(FAIL!|XPASS|   (Actual|Expected|Loc))' | cut -c1-400 || true
fi
exit "$status"
