#!/usr/bin/env bash
# Builds a fuzzer with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (CMake, -DQUENFAR_FUZZ=ON), and runs it.
#
#   fuzz/run.sh [SECONDS] [more libFuzzer options...]
#
# The target is $QUENFAR_FUZZ_TARGET: fuzz_document_reader (the default) or
# fuzz_volume_importer (QUENFAR_FUZZ_LAYOUT=N: only its Nth name) or
# fuzz_zarr_store. SECONDS defaults to 600. The build and each target's
# growing corpus go to $QUENFAR_FUZZ_DIR (default: /tmp/quenfar-fuzz); the
# seeds (fuzz/seeds, fuzz/seeds-import) are only read. Crashing inputs land
# in $QUENFAR_FUZZ_DIR/artifacts/.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=${QUENFAR_FUZZ_DIR:-/tmp/quenfar-fuzz}
target=${QUENFAR_FUZZ_TARGET:-fuzz_document_reader}
cxx=${CXX:-clang++-14}
seconds=${1:-600}
shift || true

case "$target" in
  fuzz_document_reader) seeds="$here/seeds"; dict="$here/plist.dict"; corpus="$work/corpus" ;;
  # QUENFAR_FUZZ_LAYOUT pins one name (fuzz_volume_importer.cpp), with a
  # corpus of its own.
  fuzz_volume_importer) seeds="$here/seeds-import"; dict="$here/import.dict"
    corpus="$work/corpus-import${QUENFAR_FUZZ_LAYOUT:+-$QUENFAR_FUZZ_LAYOUT}" ;;
  fuzz_zarr_store) seeds="$here/seeds-zarr"; dict="$here/zarr.dict"; corpus="$work/corpus-zarr" ;;
  *) echo "unknown fuzz target $target" >&2; exit 2 ;;
esac

mkdir -p "$corpus" "$work/artifacts"
extra=()
extra_options=()
max_len=16384
if [ "$target" = fuzz_volume_importer ]; then
  # More seeds, made at run time: every layout through the campaign's seed
  # writers, with pydicom's and nibabel's test files from where Debian
  # installs them (not copied into the repository). DICOM and MINC files
  # are larger than the text formats' headers.
  if /usr/bin/python3 "$here/reader_campaign.py" --fuzzer-seeds "$work/seeds-generated" >&2; then
    extra=("$work/seeds-generated")
  fi
  max_len=65536
  # The reader process reads one file and ends: a library's leak costs
  # nothing there, and libtiff and GDCM leak on many refusals, which would
  # hide the crashes.
  extra_options=(-detect_leaks=0)
fi
# The CMake build with the fuzz option: the target and the libraries it links,
# with libFuzzer's coverage, AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DQUENFAR_FUZZ=ON -DQUENFAR_BUILD_TESTS=OFF -DQUENFAR_BUILD_BENCH=OFF >&2
# Five compilers at most: the machine is shared.
cmake --build "$work/build" --target "$target" -j "${QUENFAR_FUZZ_BUILD_JOBS:-5}" >&2

echo "$target built in $work; running for $seconds s" >&2
# ITK's NRRD reader leaks its teem objects when it throws; the tests'
# suppressions name them (tests/lsan.supp), so a leak of ours still stops
# the run.
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
# Standard input closed: a header naming /dev/stdin as its data file reads
# an empty file instead of waiting.
exec "$work/build/bin/$target" \
  -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -dict="$dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 "${extra_options[@]}" \
  "$@" "$corpus" "$seeds" "${extra[@]}" </dev/null
