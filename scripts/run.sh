#!/usr/bin/env bash
# Installs what is missing, builds Lockleaf and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${LOCKLEAF_BUILD_DIR:-$root/build}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" >&2
exec "$build/bin/lockleaf" "$@"
