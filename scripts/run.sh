#!/usr/bin/env bash
# Builds the programs (installing what is missing) and starts tessel, or the
# downloader when the first argument is "download" (the arguments after it are its own).
# Only the programs and their libraries are built: no test.
set -euo pipefail
cd "$(dirname "$0")/.."
echo "run.sh: checking the Debian packages the build needs"
scripts/install-deps.sh
build=build/run
# CMake's own lines say little here; its errors still show.
echo "run.sh: configuring the build in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DJY_BUILD_TESTS=OFF >/dev/null
echo "run.sh: building tessel and download"
cmake --build "$build" -j"$(nproc)" --target tessel download
program=tessel
if [[ "${1:-}" == download ]]; then
  shift
  program=download
fi
echo "run.sh: starting $build/bin/$program"
exec "$build/bin/$program" "$@"
