#!/usr/bin/env bash
# Builds the manifest reader's fuzz target with clang (libFuzzer, AddressSanitizer with leak
# checking, UndefinedBehaviorSanitizer) and runs it. Not part of the CMake build or CTest.
# Usage: run.sh [seconds=300] [build-folder=build/fuzz]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
seconds="${1:-300}"
out="${2:-$root/build/fuzz}"
mkdir -p "$out/corpus"
src="$here/../src"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$here/../include" \
  "$src/json.cpp" "$src/manifest.cpp" "$src/text.cpp" "$here/manifest_fuzz.cpp" \
  -o "$out/manifest_fuzz"
cd "$out"
# New inputs go to the build folder's corpus; the committed seeds stay as they are.
./manifest_fuzz -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 -max_len=4096 \
  -dict="$here/manifest.dict" -print_final_stats=1 corpus "$here/corpus"
