#!/usr/bin/env bash
# Makes a HEX file of 40 KB of data, converted into the largest image (product row 3,
# 40960 bytes), and one of LARGE bytes of data going round that image (default
# 384 MiB, about 1.1 GB of HEX), and prints each conversion's time and peak memory.
# Build BUILDDIR as Release for figures that mean anything.
# Usage: bench/hexconv/run.sh BUILDDIR [LARGE]
set -euo pipefail
bin=${1:?usage: run.sh BUILDDIR [LARGE]}/bin
large=${2:-402653184}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/bench_hexgen" 40960 "$work/data.hex"
echo "data bytes 40960:"
"$bin/bench_hexconv" "$work/data.hex" 3 "$work/image.bin"
rm -f "$work"/*.hex "$work"/*.bin
"$bin/bench_hexgen" "$large" "$work/data.hex" 40960
echo "data bytes $large, round the image: $(stat -c %s "$work/data.hex") bytes of HEX"
"$bin/bench_hexconv" "$work/data.hex" 3 "$work/image.bin"
