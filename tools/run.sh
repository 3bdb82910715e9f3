#!/usr/bin/env bash
# Installs what is missing, builds, and starts Strovan 5.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh"
bash "$root/tools/build.sh"
exec "${STROVAN_BUILD_DIR:-$root/build}/bin/strovan" "$@"
