#!/usr/bin/env bash
# Sets up, builds (Release) and starts the standalone program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" Release
exec "$root/build/release/targets/Cindergate_artefacts/Release/Standalone/Cindergate" "$@"
