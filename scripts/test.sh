#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest.
# Builds into, and tests in, CG_BUILD_DIR when set, as build.sh does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CG_BUILD_DIR:-$root/build/release}"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" Release -DCG_BUILD_TESTS=ON
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
