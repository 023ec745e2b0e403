#!/usr/bin/env bash
# Fuzzes the receive path, the settings store, the number conversions, the receiver-discovery
# readers, the reader of the receiver's input lists and the port-1255 conversation with
# libFuzzer.
#   scripts/fuzz.sh [seconds per target, default 60]
# Builds the five targets with clang into ${BUILD_DIR:-build-fuzz}, runs each for the given time
# on a scratch copy of its seed corpus (fuzz/corpus is never grown) and prints its figures. Exits
# non-zero when a target reports a crash, a sanitizer error or a failed check; the input is kept in
# <build dir>/findings/<target>/ for tests/fuzzfindings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=${BUILD_DIR:-build-fuzz}
targets=(fuzz_receive fuzz_settings fuzz_numbers fuzz_discovery fuzz_inputs fuzz_heos)

# clang and its sanitizer and libFuzzer runtime.
missing=()
command -v clang++ >/dev/null 2>&1 || missing+=(clang)
dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "install ok installed" ||
  missing+=(libclang-rt-14-dev)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The compiler is chosen at the first configure only; changing it later would wipe the cache.
if [ -f "$build_dir/CMakeCache.txt" ] &&
  ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$build_dir/CMakeCache.txt"; then
  echo "$build_dir was configured with another compiler than clang++; remove it first" >&2
  exit 1
fi
CXX=clang++ cmake -S . -B "$build_dir" -DMERIDO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target "${targets[@]}"

# Allocation stacks are unwound through Qt, which has no frame pointers; recording them would grow
# the sanitizer's stack store without bound. Re-run a finding to see its stacks.
export ASAN_OPTIONS="quarantine_size_mb=16:malloc_context_size=0:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in "${targets[@]}"; do
  mkdir -p "$work/$target" "$build_dir/findings/$target"
  cp fuzz/corpus/"$target"/* "$work/$target/"
  log="$work/$target.log"
  result=0
  "$build_dir/fuzz/$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$build_dir/findings/$target/" "$work/$target" >"$log" 2>&1 || result=$?

  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
  coverage=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/\1 edges, \2 features, \3 inputs in the corpus/p' <<<"$last")
  echo "$target: ${runs:-0} runs in ${seconds} s (${rate:-0}/s), ${coverage:-no coverage figures}"
  if [ "$result" -ne 0 ]; then
    status=1
    echo "$target: FINDING (exit status $result); input kept in $build_dir/findings/$target/"
    grep -E '^(fuzz_[a-z]+: |SUMMARY|==[0-9]+==ERROR)|runtime error' "$log" | head -20 || tail -40 "$log"
  fi
done
exit "$status"
