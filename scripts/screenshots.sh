#!/usr/bin/env bash
# Takes the README's screenshots (docs/screenshot-*.png) from the real windows under Xvfb,
# against the receiver simulator, in a network namespace that has only loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
out_dir=${1:-docs}
cmake -S . -B "$build_dir" -DBUILD_TESTING=ON >/dev/null  # the tool drives the windows with Qt Test
cmake --build "$build_dir" -j"$(nproc)" --target merido-screenshots
program=$(realpath "$build_dir/tools/merido-screenshots")
out_dir=$(realpath -m "$out_dir")
unshare_cmd=(unshare -n)
[ "$(id -u)" -eq 0 ] || unshare_cmd=(unshare -rn)
# shellcheck disable=SC2016 # expanded by the inner shell
"${unshare_cmd[@]}" env PROGRAM="$program" OUT_DIR="$out_dir" sh -c '
  ip link set lo up
  # A fixed locale and platform so the pictures look the same on every machine.
  LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$PROGRAM" "$OUT_DIR"'
