#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is
# missing; does nothing otherwise, so it is safe to run before every build.
set -euo pipefail
packages=(g++ cmake libgtest-dev libgmock-dev libbenchmark-dev graphviz
          libz3-dev libppl-dev libgmp-dev libcli11-dev nlohmann-json3-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}" >&2
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
