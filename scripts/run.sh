#!/usr/bin/env bash
# Builds the programs (installing what is missing) and starts tessel.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
exec "$build/bin/tessel" "$@"
