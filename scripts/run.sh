#!/usr/bin/env bash
# Sets up, builds (Release) and starts the standalone program.
# With --installer PAYLOAD it starts the installer on that payload folder instead (the
# installer reads install.json, or .qwind/install.json, beside its own executable, so
# it is copied into the payload folder first).
# Builds into, and starts from, CG_BUILD_DIR when set, as build.sh does.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${CG_BUILD_DIR:-$root/build/release}"
bash "$root/scripts/setup.sh"
# Tests off, always: a folder an older test command configured with them is set back to the
# release build (without JUCE's assertion logging) that users run and link.
bash "$root/scripts/build.sh" Release -DCG_BUILD_TESTS=OFF
if [[ "${1:-}" == "--installer" ]]; then
  payload="${2:?usage: run.sh --installer PAYLOAD_FOLDER}"
  cp "$build/installer/shell/installer" "$payload/"
  exec "$payload/installer"
fi
exec "$build/targets/Cindergate_artefacts/Release/Standalone/Cindergate" "$@"
