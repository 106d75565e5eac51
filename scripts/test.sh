#!/usr/bin/env bash
# Sets up the machine, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every unit and end-to-end test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
build="$here/build/asan"
jobs="$(nproc)"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNADREL_SANITIZE=ON -DNADREL_BENCH=OFF
cmake --build "$build" -j "$jobs"
# intercept_tls_get_addr=0: the compiler's sanitizer misreads the dynamic thread-local blocks of
# libraries the GL driver loads on this system's C library, and its leak checker then crashes
# scanning a bogus range at exit (in a test that had passed). Stacks, globals and static
# thread-local storage are still scanned, so leaks are still found.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 "$@"

# --- fuzzing (scripts/fuzz.sh) ---
# Every parser of outside input gets a short libFuzzer run (clang, build/fuzz), so a regression that
# crashes, hangs or trips a sanitizer fails the tests. NADREL_FUZZ_SECONDS=0 skips it.
fuzz_seconds="${NADREL_FUZZ_SECONDS:-30}"
if [ "$fuzz_seconds" != 0 ]; then
  FUZZ_JOBS="${FUZZ_JOBS:-4}" "$here/scripts/fuzz.sh" "$fuzz_seconds"
fi
