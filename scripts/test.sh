#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest.
# The tests build in a folder of their own, build/test (CG_TEST_BUILD_DIR when set): the
# test build compiles JUCE's assertion logging in and builds the tests, so sharing the
# folder run.sh builds would leave the standalone and the VST3 that users run as that
# build until the next run.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CG_TEST_BUILD_DIR:-$root/build/test}"
release="${CG_BUILD_DIR:-$root/build/release}"
if [[ "$(realpath -m "$build")" == "$(realpath -m "$release")" ]]; then
  echo "test.sh: the test build cannot share $release with the release build that run.sh makes; set CG_TEST_BUILD_DIR to another folder" >&2
  exit 2
fi
bash "$root/scripts/setup.sh"
CG_BUILD_DIR="$build" bash "$root/scripts/build.sh" Release -DCG_BUILD_TESTS=ON
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
