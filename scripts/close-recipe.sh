#!/usr/bin/env bash
# The close request under load, repeated (docs/performance.md): the end-to-end test's
# closeRequestDuringFloodEndsTheProgram runs RUNS times (default 30) against the real merido under
# Xvfb, in a network namespace that has only loopback, and the script prints how many runs ended
# the program. The test suite runs it once. Builds into build/ (BUILD_DIR to change).
#
#   bash scripts/close-recipe.sh            RUNS=100 bash scripts/close-recipe.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${BUILD_DIR:-build}")
runs=${RUNS:-30}

if [ -z "${MERIDO_BENCH_NAMESPACE:-}" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$build_dir" >/dev/null
  cmake --build "$build_dir" -j"$(nproc)" --target tst_endtoend >/dev/null
  unshare_cmd=(unshare -n)
  [ "$(id -u)" -eq 0 ] || unshare_cmd=(unshare -rn)
  exec "${unshare_cmd[@]}" env MERIDO_BENCH_NAMESPACE=1 BUILD_DIR="$build_dir" bash "$0" "$@"
fi

ip link set lo up
log=$(mktemp)
trap 'rm -f "$log"' EXIT
MERIDO_CLOSE_RUNS=$runs QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 \
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  "$build_dir/tests/e2e/tst_endtoend" closeRequestDuringFloodEndsTheProgram >"$log" 2>&1 || true
closed=$(grep -c '^PASS   : .*closeRequestDuringFloodEndsTheProgram(run ' "$log" || true)
grep '^FAIL!  :' -A2 "$log" || true
echo "$closed of $runs closed"
[ "$closed" -eq "$runs" ]
