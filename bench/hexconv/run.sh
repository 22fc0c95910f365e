#!/usr/bin/env bash
# Makes a 40 KB and a 4 MB data file and converts each into the largest image
# (product row 3). Usage: bench/hexconv/run.sh BUILDDIR
set -euo pipefail
bin=${1:?usage: run.sh BUILDDIR}/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 40960 4194304; do
  "$bin/bench_hexgen" "$size" "$work/data.hex"
  echo "data bytes $size:"
  "$bin/bench_hexconv" "$work/data.hex" 3 "$work/image.bin"
  rm -f "$work"/*.hex "$work"/*.bin
done
