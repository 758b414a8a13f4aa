#!/usr/bin/env bash
# Benchmarks the sidebar with 5,000 files in 200 folders against an empty one: start-up of the
# main window, one search keystroke to the repainted list, a click on a file to its 100-message
# diagram drawn. Fresh process and home per run; prints medians.
# Needs a built tree (scripts/build.sh). Usage: scripts/bench-sidebar.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ORVINTA_RESOURCE_DIR="$PWD/build"
files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
run() { # folders per-folder -> output lines
  home=$(mktemp -d)
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
    ./build/bench/orvinta_sidebar_bench "$1" "$2" "$files" 2>/dev/null | grep -E '^(startup|search|click)'
  rm -rf "$home"
}
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
empty=(); big=(); keys=(); keymax=(); clicks=()
for i in $(seq "$runs"); do
  out=$(run 0 0); empty+=("$(echo "$out" | awk '/startup-ms/ {print $2}')")
  out=$(run 200 25)
  big+=("$(echo "$out" | awk '/startup-ms/ {print $2}')")
  keys+=("$(echo "$out" | awk '/search-keystroke-median-ms/ {print $2}')")
  keymax+=("$(echo "$out" | awk '/search-keystroke-max-ms/ {print $2}')")
  clicks+=("$(echo "$out" | awk '/click-to-drawn-median-ms/ {print $2}')")
done
echo "start-up, empty sidebar: median $(median "${empty[@]}") ms (${empty[*]})"
echo "start-up, 5,000 files in 200 folders: median $(median "${big[@]}") ms (${big[*]})"
echo "search keystroke to repainted list: median $(median "${keys[@]}") ms (per-run max: ${keymax[*]})"
echo "click on a file to its 100-message diagram drawn: median $(median "${clicks[@]}") ms (${clicks[*]})"
