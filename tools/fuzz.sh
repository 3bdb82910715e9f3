#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/: every library carries
# AddressSanitizer, UndefinedBehaviorSanitizer and coverage) and runs each from its seed corpus
# for a bounded time; non-zero when any target crashes, reports a sanitizer error, times out on
# one input or grows past the memory limit.
#   STROVAN_FUZZ_SECONDS  seconds per target (default 10)
#   STROVAN_FUZZ_TARGETS  names to run (default: every target)
#   STROVAN_FUZZ_JOBS     targets run at once (default: one per processor)
#   STROVAN_FUZZ_SEED, STROVAN_FUZZ_RUNS  a fixed seed and a bound on executions per target:
#                         a run then repeats the same inputs, as far as the time allows (the
#                         test command uses them, so a run checked here is the run CI makes)
#   STROVAN_FUZZ_SUITE=1  first builds every test program in the same tree and runs the whole
#                         suite under the two sanitizers: each test program whole, and every
#                         corpus replay (one instrumented build serves both steps)
#   STROVAN_FUZZ_SUITE=replays  every corpus replay under the two sanitizers before fuzzing
#                         (what the test command runs)
#   STROVAN_FUZZ_SUITE=changed  the whole-suite run over the test programs that a change since
#                         the commit in tools/sanitizers/suite-base can affect, with every
#                         corpus replay (the whole suite when that commit is not in the history)
# New inputs found during the run stay in build-fuzz/corpus/<name>/; a crashing input is
# kept as build-fuzz/crashes/<name>/crash-*, to be minimised (fuzz_<name> -minimize_crash=1)
# and added to fuzz/corpus/<name>/ with a test once mended.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${STROVAN_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${STROVAN_FUZZ_SECONDS:-10}"
cc="${STROVAN_FUZZ_CC:-clang-14}"
cxx="${STROVAN_FUZZ_CXX:-clang++-14}"
suite="${STROVAN_FUZZ_SUITE:-0}"

# -O1 with line tables only: reports name file and line, and the tree stays small on disk.
flags="-O1 -gline-tables-only -DNDEBUG"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_CXX_COMPILER="$cxx" -DSTROVAN_BUILD_FUZZ=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" >/dev/null

# Full unwinding on every allocation: Qt has no frame pointers, and the suppression of its one
# JSON leak names a Qt frame that fast unwinding never reaches.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:fast_unwind_on_malloc=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tools/sanitizers/lsan.supp"
export QT_QPA_PLATFORM=offscreen

run_suite() { # $1: ctest name pattern of the test programs
    echo "Corpus replays under AddressSanitizer and UndefinedBehaviorSanitizer:"
    # The replays read the fuzz corpora, so they need the full unwinding above; the test programs
    # never feed Qt a repeated JSON key and keep the much faster frame-pointer unwinding.
    (cd "$build" && ctest --output-on-failure -j "$(nproc)" -R '\.replay$')
    if [ -n "$1" ]; then
        echo "Test programs under AddressSanitizer and UndefinedBehaviorSanitizer:"
        (cd "$build" && ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" ctest --output-on-failure -j "$(nproc)" -R "$1")
    fi
}

# Tools the build runs (data generators) are instrumented too; their leaks at exit are not the
# tests' business.
build_targets() {
    ASAN_OPTIONS=detect_leaks=0 cmake --build "$build" -j "$(nproc)" ${1:+--target} $1
}

# The corpus replay programs, one per fuzz target.
replay_targets() {
    cmake --build "$build" --target help | sed -n 's/^\([A-Za-z0-9_]*_replay\): .*/\1/p'
}

case "$suite" in
1)
    build_targets ""
    run_suite '\.shuffled$'
    ;;
changed)
    # The whole instrumented suite takes longer than CI can give it on every run; it runs over
    # the test programs that a change since the last commit to pass it whole can affect.
    base=$(sed -n 's/^\([0-9a-f]\{40\}\)\b.*/\1/p' "$root/tools/sanitizers/suite-base" 2>/dev/null | head -1 || true)
    programs=ALL
    if [ -n "$base" ] && git -C "$root" merge-base --is-ancestor "$base" HEAD 2>/dev/null; then
        programs=$(python3 "$root/tools/sanitizers/changed_tests.py" "$root" "$build" "$base")
        echo "Whole sanitized suite last passed at $base; changes since then affect: ${programs:-no test program}"
    else
        echo "The commit that last passed the whole sanitized suite is not in this history: the whole suite runs."
    fi
    replays=$(replay_targets)
    if [ "$programs" = ALL ]; then
        build_targets ""
        run_suite '\.shuffled$'
    elif [ -n "$programs" ]; then
        # What the test programs may read or start: the profile stores and the program itself.
        build_targets "fuzz-targets $replays $programs strovan lens-profiles camera-profiles"
        run_suite "^($(for p in $programs; do basename "$p"; done | paste -sd'|'))\.shuffled\$"
    else
        build_targets "fuzz-targets $replays"
        run_suite ""
    fi
    ;;
replays)
    build_targets "fuzz-targets $(replay_targets)"
    run_suite ""
    ;;
*)
    cmake --build "$build" -j "$(nproc)" --target fuzz-targets
    ;;
esac

targets="${STROVAN_FUZZ_TARGETS:-$(find "$build/fuzz" -maxdepth 1 -type f -executable -name 'fuzz_*' -printf '%f\n' | sed 's/^fuzz_//' | sort)}"
run_one() {
    local name=$1 work=$2 seconds=$3 root=$4
    # A fixed seed starts from the seed corpus alone, so the run repeats wherever it is made.
    local grown="$work/corpus/$name"
    if [ -n "${STROVAN_FUZZ_SEED:-}" ]; then
        grown="$work/corpus-fixed/$name"
        rm -rf "$grown"
    fi
    mkdir -p "$grown" "$work/crashes/$name"
    local log="$work/logs/$name.log"
    if "$work/fuzz/fuzz_$name" -max_total_time="$seconds" ${STROVAN_FUZZ_SEED:+-seed=$STROVAN_FUZZ_SEED} \
        ${STROVAN_FUZZ_RUNS:+-runs=$STROVAN_FUZZ_RUNS} -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/crashes/$name/" "$grown" "$root/fuzz/corpus/$name" >"$log" 2>&1; then
        local runs cov
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
        echo "fuzz_$name: ok, ${runs:-?} executions, ${cov:-cov: ?}"
    else
        echo "fuzz_$name: FAILED (log: $log)"
        grep -m 20 -E 'ERROR|SUMMARY|check failed|Test unit written' "$log" || tail -20 "$log"
        return 1
    fi
}
export -f run_one
mkdir -p "$build/logs"
status=0
printf '%s\n' $targets | xargs -P "${STROVAN_FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'run_one "$@"' _ {} "$build" "$seconds" "$root" || status=1
if [ "$status" -ne 0 ]; then
    echo "Fuzzing found a fault (see above)." >&2
fi
exit "$status"
