#!/usr/bin/env bash
# Installs what is missing, builds (warnings are errors), checks the libraries' layering,
# runs every test, then the hostile-input steps: under AddressSanitizer and
# UndefinedBehaviorSanitizer every fuzz corpus replayed, the test programs a change can affect,
# and every fuzz target run for a bounded time (tools/fuzz.sh); then the thread tests under
# ThreadSanitizer (tools/sanitize.sh). Non-zero on any failure.
# STROVAN_SKIP_HOSTILE=1 leaves the hostile-input steps out of a quick local run, and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_BUILD_DIR:-$root/build}"
bash "$root/tools/install-deps.sh"
python3 "$root/tools/check-include-cycles.py" "$root"
# Same optimisation as the developer build, without debug info: the test build is several
# gigabytes smaller, which keeps it inside a nearly full disk.
bash "$root/tools/build.sh" -DSTROVAN_WERROR=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -DNDEBUG"
(cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)")

if [ "${STROVAN_SKIP_HOSTILE:-0}" = 1 ]; then
    echo "NOTE: sanitizer and fuzz steps skipped (STROVAN_SKIP_HOSTILE=1); CI runs them." >&2
    exit 0
fi
# Under the sanitizers: every corpus replayed, and the test programs that a change since the
# last commit to pass the whole instrumented suite can affect (the whole suite takes longer
# than CI can give it on every run); then every fuzz target for a bounded, repeatable run.
STROVAN_FUZZ_SUITE=changed STROVAN_FUZZ_SEED=1 STROVAN_FUZZ_RUNS=2000 STROVAN_FUZZ_SECONDS=20 \
    bash "$root/tools/fuzz.sh"
STROVAN_SANITIZERS=tsan bash "$root/tools/sanitize.sh"
