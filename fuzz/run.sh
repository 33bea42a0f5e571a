#!/usr/bin/env bash
# Builds the document-reader fuzzer with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer, outside the CMake build, and runs it.
#
#   fuzz/run.sh [SECONDS] [more libFuzzer options...]
#
# SECONDS defaults to 600. The build and the growing corpus go to
# $QUENFAR_FUZZ_DIR (default: /tmp/quenfar-fuzz); the seeds in fuzz/seeds are
# only read. Crashing inputs land in $QUENFAR_FUZZ_DIR/artifacts/.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=${QUENFAR_FUZZ_DIR:-/tmp/quenfar-fuzz}
cxx=${CXX:-clang++-14}
seconds=${1:-600}
shift || true

core_sources=(
  SettingsSet.cpp FixedEditorSize.cpp PointCoordinate.cpp Gradient.cpp TransferFunction.cpp
  ColourTable.cpp RealText.cpp PropertyListValue.cpp PropertyListReader.cpp PropertyListWriter.cpp
  DocumentFormat.cpp DocumentModel.cpp
)

mkdir -p "$work/corpus" "$work/artifacts"
# Qt is built with -fPIC expectations (reduce-relocations); the core's own
# flags keep the single-precision arithmetic unreassociated.
"$cxx" -std=c++20 -g -O1 -fPIC \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -ffp-contract=off -DQT_NO_KEYWORDS -DQT_NO_CAST_FROM_ASCII \
  -I"$root/src/core" $(pkg-config --cflags Qt6Core) \
  "$here/fuzz_document_reader.cpp" "${core_sources[@]/#/$root/src/core/}" \
  $(pkg-config --libs Qt6Core) \
  -o "$work/fuzz_document_reader"

echo "fuzz_document_reader built in $work; running for $seconds s" >&2
exec "$work/fuzz_document_reader" \
  -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -dict="$here/plist.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$@" "$work/corpus" "$here/seeds"
