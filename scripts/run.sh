#!/usr/bin/env bash
# Builds the programs (installing what is missing) and starts tessel, or the
# downloader when the first argument is "download" (the arguments after it are its own).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/run
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
if [[ "${1:-}" == download ]]; then
  shift
  exec "$build/bin/download" "$@"
fi
exec "$build/bin/tessel" "$@"
