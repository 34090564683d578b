#!/usr/bin/env bash
# Installs what is missing, builds the editor and lockleaf-cli (not the tests and
# benchmarks) and starts the editor; arguments go to the editor (e.g. a file to open).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LOCKLEAF_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
LOCKLEAF_BUILD_TARGETS="lockleaf lockleaf-cli" "$root/scripts/build.sh" >&2
exec "$build/bin/lockleaf" "$@"
