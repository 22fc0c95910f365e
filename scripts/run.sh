#!/usr/bin/env bash
# Builds the programs (installing what is missing) and starts tessel, or the
# downloader when the first argument is "download" (the arguments after it are its own).
# Only the programs and their libraries are built: no test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJY_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tessel download
if [[ "${1:-}" == download ]]; then
  shift
  exec "$build/bin/download" "$@"
fi
exec "$build/bin/tessel" "$@"
