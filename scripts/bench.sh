#!/usr/bin/env bash
# Benchmarks the app: cold start to a drawn 100-message diagram, and an edit in the editor to the
# redrawn diagram. Each run is a fresh process with a fresh home; prints the medians.
# Needs a built tree (scripts/build.sh). Usage: scripts/bench.sh [runs] [messages]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
messages=${2:-100}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ORVINTA_RESOURCE_DIR="$PWD/build"
firsts=(); edits=()
for i in $(seq "$runs"); do
  home=$(mktemp -d)
  doc="$home/bench.msd"
  { echo "sequenceDiagram"; echo "    participant Alice"; echo "    participant Bob"; echo "    participant Carol";
    for n in $(seq "$messages"); do
      case $((n % 3)) in 0) echo "    Alice->>Bob: message $n";; 1) echo "    Bob-->>Carol: message $n";; *) echo "    Carol->>Alice: message $n";; esac
    done; } > "$doc"
  mkdir -p "$home/config/Orvinta/Orvinta"
  printf '{"com.orvinta.currentFilePath": "%s"}\n' "$doc" > "$home/config/Orvinta/Orvinta/preferences.json"
  out=$(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
        ./build/bench/orvinta_app_bench "$messages" 2>/dev/null | grep -E '^(first|edit)')
  rm -rf "$home"
  firsts+=("$(echo "$out" | awk '/first-drawing-ms/ {print $2}')")
  edits+=("$(echo "$out" | awk '/edit-to-redraw-median-ms/ {print $2}')")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "cold start to drawn ${messages}-message diagram: median $(median "${firsts[@]}") ms over $runs runs (${firsts[*]})"
echo "edit to redrawn diagram: median $(median "${edits[@]}") ms (per-run medians: ${edits[*]})"
