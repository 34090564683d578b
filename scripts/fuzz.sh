#!/usr/bin/env bash
# Runs one fuzz target for a while on a copy of its seed corpus:
#   scripts/fuzz.sh TARGET SECONDS [extra libFuzzer options]
# Builds the fuzz targets first (clang, build-fuzz/). A finding is written to the
# scratch folder and its path printed; without one the scratch folder goes
# (LOCKLEAF_FUZZ_KEEP=1 keeps it, with the inputs the run added to the corpus).
# Exit status: 0 no finding, 1 a finding, 2 usage error.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LOCKLEAF_FUZZ_BUILD_DIR:-$root/build-fuzz}
if [[ $# -lt 2 ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options]" >&2
  echo "targets: $(ls "$root/fuzz/corpus" | tr '\n' ' ')" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2
if [[ ! -d $root/fuzz/corpus/$target ]]; then
  echo "fuzz.sh: no target $target (targets: $(ls "$root/fuzz/corpus" | tr '\n' ' '))" >&2
  exit 2
fi

if [[ ${LOCKLEAF_FUZZ_SKIP_BUILD:-0} != 1 ]]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLOCKLEAF_BUILD_FUZZ=ON -DLOCKLEAF_BUILD_GUI=OFF -DLOCKLEAF_BUILD_TESTS=OFF -DLOCKLEAF_BUILD_BENCH=OFF >/dev/null
  cmake --build "$build" --target "fuzz_$target" --parallel "$(nproc)" >/dev/null
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/lockleaf-fuzz-$target-XXXXXX")
mkdir -p "$scratch/corpus" "$scratch/findings"
cp "$root/fuzz/corpus/$target/." "$scratch/corpus/" -r
echo "fuzz.sh: $target for ${seconds}s, scratch $scratch"
set +e
# A finding ends the run with the sanitizers' or libFuzzer's exit code; leak checks
# stay on, since every layer under test is the project's own code.
# The targets write their inputs and work files to the temporary folder; on a
# memory file system the atomic writes' flushes cost nothing.
work_tmp=${TMPDIR:-/tmp}
[[ -d /dev/shm && -w /dev/shm ]] && work_tmp=/dev/shm
TMPDIR=$work_tmp "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$scratch/findings/" "$@" "$scratch/corpus" >"$scratch/log" 2>&1
status=$?
set -e
grep -E '^#[0-9]+[[:space:]]+(DONE|INITED)|^stat::number_of_executed_units|^Done ' "$scratch/log" | tail -4 || true
findings=$(find "$scratch/findings" -type f)
if [[ $status -ne 0 || -n $findings ]]; then
  echo "fuzz.sh: FINDING in $target (exit $status); log $scratch/log" >&2
  grep -E 'ERROR|SUMMARY|runtime error' "$scratch/log" | head -5 >&2 || true
  for f in $findings; do echo "fuzz.sh: reproduce with $build/fuzz/fuzz_$target $f" >&2; done
  exit 1
fi
[[ ${LOCKLEAF_FUZZ_KEEP:-0} == 1 ]] || rm -rf "$scratch"
exit 0
