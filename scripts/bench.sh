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
firsts=(); edits=(); switches=(); switchmax=(); animated=(); pss=()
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
        ./build/bench/orvinta_app_bench "$messages" 2>/dev/null | grep -E '^(first|edit|layout|pss)')
  rm -rf "$home"
  firsts+=("$(echo "$out" | awk '/first-drawing-ms/ {print $2}')")
  edits+=("$(echo "$out" | awk '/edit-to-redraw-median-ms/ {print $2}')")
  switches+=("$(echo "$out" | awk '/layout-switch-median-ms/ {print $2}')")
  switchmax+=("$(echo "$out" | awk '/layout-switch-max-ms/ {print $2}')")
  animated+=("$(echo "$out" | awk '/layout-switch-animated-max-ms/ {print $2}')")
  pss+=("$(echo "$out" | awk '/pss-kb/ {print int($2 / 1024)}')")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "cold start to drawn ${messages}-message diagram: median $(median "${firsts[@]}") ms over $runs runs (${firsts[*]})"
echo "edit to redrawn diagram: median $(median "${edits[@]}") ms (per-run medians: ${edits[*]})"
echo "layout switch to settled window (30 switches per run): median $(median "${switches[@]}") ms, worst $(median "${switchmax[@]}") ms; with the 150 ms pane animation worst $(median "${animated[@]}") ms"
echo "memory, app and page processes (PSS): median $(median "${pss[@]}") MB (${pss[*]})"
