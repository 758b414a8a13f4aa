#!/usr/bin/env bash
# Runs one test binary with its own XDG folders, so preferences, recovery copies and other
# stores live in a fresh temporary home that is removed afterwards.
set -u
home=$(mktemp -d "${TMPDIR:-/tmp}/orvinta-test.XXXXXX")
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime" HOME="$home"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
"$@"
