#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzz.cpp) with clang in build/fuzz and runs each one for a
# while on a fresh copy of its seed corpus, so the committed corpus is never written to.
#
#   scripts/fuzz.sh [seconds per target, default 60] [target names, default all]
#
# FUZZ_JOBS sets how many targets run at once (default 1), FUZZ_BUILD_JOBS the build's parallelism
# and FUZZ_BUILD_DIR another build folder.
# Crash inputs land in build/fuzz/artifacts/<name>/, each run's output in build/fuzz/logs/<name>.log.
# Exits non-zero when any target crashed, hung, ran out of memory or failed to start.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
build="${FUZZ_BUILD_DIR:-$here/build/fuzz}"
jobs="${FUZZ_JOBS:-1}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
  -DNADREL_FUZZ=ON -DNADREL_TESTS=OFF -DNADREL_BENCH=OFF >/dev/null
cmake --build "$build" -j "${FUZZ_BUILD_JOBS:-$(nproc)}" --target fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$here"/fuzz/*_fuzz.cpp; do
    name="$(basename "$source" .cpp)"
    targets+=("${name%_fuzz}")
  done
fi

# The fuzzers' own sanitizer settings, whatever the caller exported for the unit tests.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export LSAN_OPTIONS="suppressions=$here/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# The targets that write files (config, run log, asset cache) sync every write: keep their folders
# in memory where the machine has a memory file system.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
mkdir -p "$build/logs" "$build/results"

run_one() {
  local name="$1"
  local corpus="$build/corpus-run/$name"
  local artifacts="$build/artifacts/$name"
  local log="$build/logs/$name.log"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$artifacts"
  if [ -d "$here/fuzz/corpus/$name" ]; then cp -R "$here/fuzz/corpus/$name/." "$corpus/"; fi
  local status=0
  # A unit may take a while when it asks for a large picture (an 18-megapixel SVG takes several
  # seconds under the sanitizers on a loaded machine): 15 s tells such work from a real hang.
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=15 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
  local runs rate
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  local verdict="ok"
  [ "$status" -eq 0 ] || verdict="FAILED (exit $status, see $log)"
  printf '%-12s %10s runs %8s exec/s  corpus %5s  %s\n' "$name" "${runs:-?}" "${rate:-?}" \
    "$(find "$corpus" -type f | wc -l)" "$verdict" | tee "$build/results/$name"
  return "$status"
}

failed=0
running=0
for name in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/${name}_fuzz" ]; then
    echo "no fuzz target named $name" >&2
    failed=1
    continue
  fi
  run_one "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done

if [ "$failed" -ne 0 ]; then
  echo "fuzzing found a fault: inputs are in $build/artifacts" >&2
  exit 1
fi
echo "fuzzing: every target ran ${seconds}s without a fault"
