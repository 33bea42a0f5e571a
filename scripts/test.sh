#!/usr/bin/env bash
# Installs what is missing, builds Quenfar with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test. Without a display the tests
# run under Xvfb with Mesa's software OpenGL.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-test"
"$root/scripts/deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENFAR_SANITIZE=ON -DQUENFAR_STRICT=ON
cmake --build "$build"

# An allocation that cannot be had fails as it does without the sanitizer
# (the loader turns it into a message) instead of ending the test.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:allocator_may_return_null=1:${ASAN_OPTIONS:-}"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0:${LSAN_OPTIONS:-}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

run_ctest() { ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"; }
if [ -z "${DISPLAY:-}" ]; then
  # Software rendering keeps the results the same on every machine.
  export LIBGL_ALWAYS_SOFTWARE=1
  xvfb-run -a -s "-screen 0 1600x1200x24" bash -c "$(declare -f run_ctest); build='$build'; run_ctest $*"
else
  run_ctest "$@"
fi
