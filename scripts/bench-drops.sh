#!/usr/bin/env bash
# Benchmarks drops of many files into a sidebar that already lists some: files dropped on the
# window and files dropped on a folder row, each from the drop to the tree holding them all.
# Fresh process and home per run; prints medians.
# Needs a built tree (scripts/build.sh). Usage: scripts/bench-drops.sh [runs] [listed] [dropped]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
listed=${2:-1000}
dropped=${3:-500}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ORVINTA_RESOURCE_DIR="$PWD/build"
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
windows=(); rows=()
for i in $(seq "$runs"); do
  home=$(mktemp -d)
  out=$(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
    ./build/bench/orvinta_drop_bench "$listed" "$dropped" "$files" 2>/dev/null | grep -E '^(window|folder)')
  rm -rf "$home"
  windows+=("$(echo "$out" | awk '/window-drop-ms/ {print $2}')")
  rows+=("$(echo "$out" | awk '/folder-row-drop-ms/ {print $2}')")
done
echo "$dropped files dropped on the window, $listed listed before: median ${windows[*]:+$(median "${windows[@]}")} ms (${windows[*]})"
echo "$dropped files dropped on a folder row, $listed listed before: median ${rows[*]:+$(median "${rows[@]}")} ms (${rows[*]})"
