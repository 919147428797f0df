#!/usr/bin/env bash
# Sets up, builds (Release) and starts the standalone program.
# With --installer PAYLOAD it starts the installer on that payload folder instead (the
# installer reads install.json, or .qwind/install.json, beside its own executable, so
# it is copied into the payload folder first).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" Release
if [[ "${1:-}" == "--installer" ]]; then
  payload="${2:?usage: run.sh --installer PAYLOAD_FOLDER}"
  cp "$root/build/release/installer/shell/installer" "$payload/"
  exec "$payload/installer"
fi
exec "$root/build/release/targets/Cindergate_artefacts/Release/Standalone/Cindergate" "$@"
