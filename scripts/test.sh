#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test in a network namespace that has only
# loopback, so no test can reach anything outside this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Tests on, also in a build folder configured without them before.
bash scripts/build.sh -DBUILD_TESTING=ON
build_dir=${BUILD_DIR:-build}
run_tests="ip link set lo up && cd '$build_dir' && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 ${CTEST_ARGS:-}"
if [ "$(id -u)" -eq 0 ]; then
  unshare -n sh -c "$run_tests"
else
  unshare -r -n sh -c "$run_tests"
fi
