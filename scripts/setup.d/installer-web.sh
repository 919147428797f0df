#!/usr/bin/env bash
# Installs the installer page's npm packages from the committed lock file.
# Runs `npm ci` only when node_modules is missing or older than the lock.
set -euo pipefail
web="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../installer/web" && pwd)"
stamp="$web/node_modules/.package-lock.json"
if [[ -f "$stamp" && ! "$web/package-lock.json" -nt "$stamp" ]]; then
  exit 0
fi
echo "setup: installing the installer page's npm packages"
(cd "$web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
touch "$stamp"
