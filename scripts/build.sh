#!/usr/bin/env bash
# Configures and builds Orvinta (app, web pages and tests) into ./build.
set -euo pipefail
cd "$(dirname "$0")/.."
# No debug information by default: every test program links the whole core library, and with
# it the build takes gigabytes of disk. Pass -DCMAKE_BUILD_TYPE=RelWithDebInfo to debug.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" "$@"
cmake --build build --parallel "$(nproc)"
