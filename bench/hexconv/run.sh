#!/usr/bin/env bash
# Makes HEX files of 40 KB and 4 MB of data spread over segments, converted into the
# largest image (product row 3, 40960 bytes) when they fit it, and one of LARGE bytes
# of data going round that image (default 384 MiB, about 1.1 GB of HEX), and prints
# each conversion's time and peak memory. Build BUILDDIR as Release for
# figures that mean anything.
# Usage: bench/hexconv/run.sh BUILDDIR [LARGE]
set -euo pipefail
bin=${1:?usage: run.sh BUILDDIR [LARGE]}/bin
large=${2:-402653184}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 40960 4194304; do
  "$bin/bench_hexgen" "$size" "$work/data.hex"
  echo "data bytes $size, in segments:"
  "$bin/bench_hexconv" "$work/data.hex" 3 "$work/image.bin" || true
  rm -f "$work"/*.hex "$work"/*.bin
done
"$bin/bench_hexgen" "$large" "$work/data.hex" 40960
echo "data bytes $large, round the image: $(stat -c %s "$work/data.hex") bytes of HEX"
"$bin/bench_hexconv" "$work/data.hex" 3 "$work/image.bin"
