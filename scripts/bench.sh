#!/usr/bin/env bash
# Benchmarks the app: cold start to a drawn diagram, then keys typed in the editor to the redrawn
# diagram, with where the time of one key goes (editor page → native → diagram page), and how fast
# the diagram catches up after a burst of 20 keys, and how far it falls behind keys typed one every
# 40 ms. Each run is a fresh process with a fresh home;
# prints medians over the runs.
# Needs a built tree (scripts/build.sh). Usage: scripts/bench.sh [runs] [message counts...]
# WARMUP_KEYS=n types and draws n keys in each process before the measured ones (default 0: the
# first keys of a fresh process, whose page code has not yet been compiled to fast code).
# KEYS_AT=top types into the first message instead of after the last line (and takes each key back
# before the next, so the message never grows wide enough to move the lifelines). KEYS_AT=widest does
# the same in a document whose first message has the widest label, so every key moves the lifelines.
# BENCH_EACH_KEY=1 prints each measured key's stages on standard error (left on the terminal).
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-7}
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 1000)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export ORVINTA_RESOURCE_DIR=${ORVINTA_RESOURCE_DIR:-$PWD/build}
errors=/dev/null
[ -n "${BENCH_EACH_KEY:-}" ] && errors=/dev/stderr
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
for messages in "${sizes[@]}"; do
  outs=()
  for i in $(seq "$runs"); do
    home=$(mktemp -d)
    doc="$home/bench.msd"
    { echo "sequenceDiagram"; echo "    participant Alice"; echo "    participant Bob"; echo "    participant Carol";
      first="message 1"
      [ "${KEYS_AT:-}" = widest ] && first="message 1, the one label wider than any other in this diagram"
      echo "    Bob-->>Carol: $first"
      for n in $(seq 2 "$messages"); do
        case $((n % 3)) in 0) echo "    Alice->>Bob: message $n";; 1) echo "    Bob-->>Carol: message $n";; *) echo "    Carol->>Alice: message $n";; esac
      done; } > "$doc"
    mkdir -p "$home/config/Orvinta/Orvinta"
    printf '{"com.orvinta.currentFilePath": "%s"}\n' "$doc" > "$home/config/Orvinta/Orvinta/preferences.json"
    outs+=("$(HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" \
          ./build/bench/orvinta_app_bench "$messages" "${WARMUP_KEYS:-0}" "${KEYS_AT:-end}" 2>"$errors" | grep -E '^(first|edit|stage|burst|steady|layout|pss)' || true)")
    rm -rf "$home"
  done
  all=$(printf '%s\n' "${outs[@]}")
  values() { echo "$all" | awk -v k="$1" -v f="$2" '$f == k {print $NF}'; }
  # shellcheck disable=SC2046
  echo "== ${messages} messages, ${runs} runs (medians, ms)"
  echo "cold start to the drawn diagram: $(median $(values first-drawing-ms 1))"
  echo "key press to the redrawn diagram: $(median $(values edit-to-redraw-median-ms 1)), worst of 15 keys $(median $(values edit-to-redraw-max-ms 1))"
  echo "  where one key's time goes:"
  for stage in key-to-editor editor-handling editor-to-native native-to-page style-push parse layout svg-build mount paint; do
    printf '    %-18s %s\n' "$stage" "$(median $(values "$stage" 2))"
  done
  echo "after a burst of 20 keys: drawn $(median $(values burst-catch-up-ms 1)) after the last key was sent," \
       "$(median $(values burst-last-text-to-drawn-ms 1)) after the editor posted the last text;" \
       "drawings made: $(median $(values burst-draws 1))"
  echo "keys typed one every 40 ms: each key drawn after $(median $(values steady-lag-median-ms 1)) (median)," \
       "the slowest after $(median $(values steady-lag-max-ms 1))"
  echo "layout switch to settled window (30 switches per run): median $(median $(values layout-switch-median-ms 1)) ms," \
       "worst $(median $(values layout-switch-max-ms 1)) ms; with the 150 ms pane animation worst $(median $(values layout-switch-animated-max-ms 1)) ms"
  echo "memory, app and page processes (PSS): median $(( $(median $(values pss-kb 1)) / 1024 )) MB"
done
