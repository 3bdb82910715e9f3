#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors), checks the libraries' layering,
# and runs every test; non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BUILD_DIR:-$root/build}"
bash "$root/tools/install-deps.sh"
python3 "$root/tools/check-include-cycles.py" "$root"
bash "$root/tools/build.sh" -DSTROVAN_WERROR=ON
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
