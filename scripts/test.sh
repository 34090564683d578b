#!/usr/bin/env bash
# Installs what is missing, builds Lockleaf and runs every test, then the installation
# test (install into a throwaway prefix, run as an ordinary user, build the package),
# the whole suite again under ASan + UBSan, and every fuzz target for 30 seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LOCKLEAF_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 900
"$root/scripts/install-test.sh"
# The same suite under the sanitizers, then a short run of every fuzz target.
"$root/scripts/ci-sanitize.sh"
"$root/scripts/ci-fuzz.sh" 30
