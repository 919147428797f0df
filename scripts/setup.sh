#!/usr/bin/env bash
# Installs every Debian package the project needs. Quiet and quick when all is there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | sed 's/\s*$//' | grep -v '^$')
missing=()
for entry in "${wanted[@]}"; do
  # "package@command": a command of that name already on PATH is good enough.
  p="${entry%@*}"
  if [[ "$entry" == *@* ]] && command -v "${entry#*@}" >/dev/null 2>&1; then
    continue
  fi
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# Per-area extra set-up (for example npm packages) lives beside the area.
for extra in "$here"/setup.d/*.sh; do
  [[ -e "$extra" ]] && bash "$extra"
done
exit 0
