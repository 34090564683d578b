#!/usr/bin/env bash
# Configures and builds Lockleaf (Release) in build/. Extra arguments go to cmake's configure
# step. LOCKLEAF_BUILD_TARGETS (space-separated) builds only those targets instead of all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LOCKLEAF_BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
targets=()
for t in ${LOCKLEAF_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
