#!/usr/bin/env bash
# Builds the fuzz targets (clang, build-fuzz/) and runs each for a short while
# on a scratch copy of its seed corpus. A finding fails the run; fuzz.sh prints
# the path of the input that reproduces it.
#   scripts/ci-fuzz.sh [SECONDS per target, default 30]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LOCKLEAF_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-30}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLOCKLEAF_BUILD_FUZZ=ON -DLOCKLEAF_BUILD_GUI=OFF -DLOCKLEAF_BUILD_TESTS=OFF -DLOCKLEAF_BUILD_BENCH=OFF >/dev/null
targets=$(ls "$root/fuzz/corpus")
cmake --build "$build" --parallel "$(nproc)" --target $(printf 'fuzz_%s ' $targets)

failed=()
for t in $targets; do
  LOCKLEAF_FUZZ_BUILD_DIR=$build LOCKLEAF_FUZZ_SKIP_BUILD=1 "$root/scripts/fuzz.sh" "$t" "$seconds" || failed+=("$t")
done
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "ci-fuzz.sh: findings in: ${failed[*]}" >&2
  exit 1
fi
echo "ci-fuzz.sh: no findings in $(echo $targets | wc -w) targets"
