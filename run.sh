#!/usr/bin/env bash
# Builds Vantreo (release) and starts it. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-deps build
echo "==> Building the program (release) in build/release"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DVANTREO_BUILD_TESTS=OFF -DVANTREO_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
echo "==> Starting build/release/src/shell/vantreo"
exec build/release/src/shell/vantreo "$@"
