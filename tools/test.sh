#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors), checks the libraries' layering,
# runs every test, then fuzzes every parser of outside input for a bounded time and runs the
# suite under the sanitizers; non-zero on any failure. STROVAN_TEST_QUICK=1 stops after the
# plain tests (for a quick local loop; it says so loudly).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BUILD_DIR:-$root/build}"
bash "$root/tools/install-deps.sh"
python3 "$root/tools/check-include-cycles.py" "$root"
bash "$root/tools/build.sh" -DSTROVAN_WERROR=ON
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)")
if [ "${STROVAN_TEST_QUICK:-0}" = 1 ]; then
    echo "*** STROVAN_TEST_QUICK=1: fuzzing and the sanitizer runs were SKIPPED ***" >&2
    exit 0
fi
bash "$root/tools/fuzz.sh"
bash "$root/tools/sanitize.sh"
