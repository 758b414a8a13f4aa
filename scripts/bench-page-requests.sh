#!/usr/bin/env bash
# Benchmarks what one request of the assistant page's file interface costs the window, by the
# files the sidebar lists: the file shown with its text, and the list of files. Fresh process and
# home per count; prints the median microseconds of each request, then, for a looping page's
# bursts of files made and files opened, how long the window took to get through them, its
# longest turn and how many files were made or opened.
# Needs a built tree (scripts/build.sh). Usage: scripts/bench-page-requests.sh [listed counts...]
set -euo pipefail
cd "$(dirname "$0")/.."
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(3 100 1000)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ORVINTA_RESOURCE_DIR="$PWD/build"
for listed in "${counts[@]}"; do
  files=$(mktemp -d)
  home=$(mktemp -d)
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
    ./build/bench/orvinta_page_request_bench "$listed" "$files" 2>/dev/null >"$home/out"
  grep -E '^(rows|get)' "$home/out" | paste -sd' '
  grep '^burst' "$home/out" | sed 's/^/  /'
  rm -rf "$files" "$home"
done
