#!/usr/bin/env bash
# Installs what is missing, builds Quenfar (optimised) and launches it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build"
exec "$root/build/bin/quenfar" "$@"
