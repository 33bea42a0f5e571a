#!/usr/bin/env bash
# Builds the document-reader fuzzer with clang's libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer (CMake, -DQUENFAR_FUZZ=ON), and runs it.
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

mkdir -p "$work/corpus" "$work/artifacts"
# The CMake build with the fuzz option: the target and the libraries it links,
# with libFuzzer's coverage, AddressSanitizer and UndefinedBehaviorSanitizer.
cmake -S "$root" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DQUENFAR_FUZZ=ON -DQUENFAR_BUILD_TESTS=OFF -DQUENFAR_BUILD_BENCH=OFF >&2
cmake --build "$work/build" --target fuzz_document_reader >&2

echo "fuzz_document_reader built in $work; running for $seconds s" >&2
exec "$work/build/bin/fuzz_document_reader" \
  -max_total_time="$seconds" -max_len=16384 -timeout=10 -rss_limit_mb=2048 \
  -dict="$here/plist.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$@" "$work/corpus" "$here/seeds"
