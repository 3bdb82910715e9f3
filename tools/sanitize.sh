#!/usr/bin/env bash
# The test suite under the sanitizers; non-zero on any report.
#  - AddressSanitizer + UndefinedBehaviorSanitizer (build-asan/): every test executable run
#    whole once (its shuffled entry) and every fuzz corpus replayed.
#  - ThreadSanitizer (build-tsan/): the tests of threads, locks, handlers, pools and the
#    catalogue threads, built into one executable of their own (threading_tests); the first
#    report stops the run.
# STROVAN_SANITIZERS=asan or =tsan runs one of the two.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
which="${STROVAN_SANITIZERS:-asan tsan}"
cd "$root"

for kind in $which; do
    case "$kind" in
    asan)
        cmake --preset asan-ubsan >/dev/null
        # Tools the build runs (data generators) are instrumented too; their leaks at exit
        # are not the tests' business.
        ASAN_OPTIONS=detect_leaks=0 cmake --build --preset asan-ubsan -j "$(nproc)"
        ctest --preset asan-ubsan -j "$(nproc)" -R '(\.shuffled|\.replay)$'
        ;;
    tsan)
        # Only the threading tests' own executable and the libraries it links; it also tells
        # the sanitizer what Qt's (uninstrumented) locks, wait conditions and queues order.
        cmake --preset tsan >/dev/null
        TSAN_OPTIONS=report_signal_unsafe=0 cmake --build --preset tsan -j "$(nproc)" --target threading_tests
        QT_QPA_PLATFORM=offscreen STROVAN_TEST_DATA="$root/tests/data" \
            TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tools/sanitizers/tsan.supp" \
            build-tsan/tests/threading/threading_tests --gtest_shuffle
        ;;
    *)
        echo "unknown sanitizer run: $kind" >&2
        exit 2
        ;;
    esac
done
