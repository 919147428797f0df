#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" Release -DCG_BUILD_TESTS=ON
cd "$root/build/release"
ctest --output-on-failure --parallel "$(nproc)" "$@"
