#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors), checks the libraries' layering,
# and runs every test; non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BUILD_DIR:-$root/build}"
bash "$root/tools/install-deps.sh"
python3 "$root/tools/check-include-cycles.py" "$root"
# Same optimisation as the developer build, without debug info: the test build is several
# gigabytes smaller, which keeps it inside a nearly full disk.
bash "$root/tools/build.sh" -DSTROVAN_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
cd "$build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)"
