#!/usr/bin/env bash
# Builds Lockleaf with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs the whole test suite there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LOCKLEAF_ASAN_BUILD_DIR:-$root/build-asan}
# Debug: it compiles in about a third of the time RelWithDebInfo takes, and
# the suite, which runs for about a minute either way, is only twice as slow.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLOCKLEAF_SANITIZE=ON \
  -DLOCKLEAF_BUILD_BENCH=OFF "$@"
cmake --build "$build" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
# Leak checks stay on (Qt's offscreen platform leaves nothing behind that
# LeakSanitizer reports); halt on the first report of either sanitizer.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1:check_initialization_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The key store race runs real processes; under the sanitizers each is several times
# slower, so fewer rounds here (the plain build runs the full count).
export LOCKLEAF_RACE_ROUNDS=${LOCKLEAF_RACE_ROUNDS:-100}
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 1800
