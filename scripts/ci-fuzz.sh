#!/usr/bin/env bash
# Builds the fuzz targets (clang, build-fuzz/) and runs each for a short while
# on a scratch copy of its seed corpus. A finding fails the run; fuzz.sh prints
# the path of the input that reproduces it.
#
# A run that cannot reach a target's deep code fails too: the coverage the seed
# corpus alone gives (libFuzzer's INITED line) must reach the target's floor in
# fuzz/coverage-floors, so a folder too full for extraction, a seed corpus that
# lost its deep inputs, or a target that returns early is named here instead of
# passing quietly.
#   scripts/ci-fuzz.sh [SECONDS per target, default 30]
# LOCKLEAF_FUZZ_JOBS: build jobs (default: all processors).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LOCKLEAF_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-30}
jobs=${LOCKLEAF_FUZZ_JOBS:-$(nproc)}
floors=$root/fuzz/coverage-floors
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLOCKLEAF_BUILD_FUZZ=ON -DLOCKLEAF_BUILD_GUI=OFF -DLOCKLEAF_BUILD_TESTS=OFF -DLOCKLEAF_BUILD_BENCH=OFF >/dev/null
targets=$(ls "$root/fuzz/corpus")
cmake --build "$build" --parallel "$jobs" --target $(printf 'fuzz_%s ' $targets)

# The floor of a target; empty when the file has none for it.
floor_of() { awk -v t="$1" '$1 == t { print $2 }' "$floors"; }

failed=()
lost=()
for t in $targets; do
  out=$(LOCKLEAF_FUZZ_BUILD_DIR=$build LOCKLEAF_FUZZ_SKIP_BUILD=1 "$root/scripts/fuzz.sh" "$t" "$seconds") || failed+=("$t")
  printf '%s\n' "$out"
  floor=$(floor_of "$t")
  if [[ -z $floor ]]; then
    echo "ci-fuzz.sh: $t has no coverage floor in fuzz/coverage-floors" >&2
    lost+=("$t")
    continue
  fi
  cov=$(printf '%s\n' "$out" | sed -n 's/^#[0-9]*[[:space:]]*INITED cov: \([0-9]*\).*/\1/p' | head -1)
  if [[ -z $cov ]]; then
    echo "ci-fuzz.sh: $t lost coverage: it never finished loading its seeds (floor $floor)" >&2
    lost+=("$t")
  elif ((cov < floor)); then
    echo "ci-fuzz.sh: $t lost coverage: its seeds reach $cov edges, below its floor of $floor" >&2
    lost+=("$t")
  fi
done
status=0
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "ci-fuzz.sh: findings in: ${failed[*]}" >&2
  status=1
fi
if [[ ${#lost[@]} -gt 0 ]]; then
  echo "ci-fuzz.sh: coverage lost in: ${lost[*]}" >&2
  status=1
fi
[[ $status -eq 0 ]] && echo "ci-fuzz.sh: no findings in $(echo $targets | wc -w) targets, each at or above its coverage floor"
exit $status
