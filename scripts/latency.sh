#!/usr/bin/env bash
# Event-loop latency benchmark (explained in docs/performance.md): how long MERIDO's window takes
# to answer while it is connected, polling and sending commands, measured from outside as the
# time its event loop takes to answer a D-Bus property read of its media controls
# (PlaybackStatus, read every 5 ms by tools/bench_latency.cpp). Three phases, each with a fresh
# MERIDO and receiver simulator:
#  - idle: connected, the receiver on CD, nothing more to ask;
#  - poll: the receiver on a network source (USB), the poll asks for its display rows;
#  - previous: the same, with Player.Previous called every PREVIOUS_MS (four commands each).
# Each phase prints samples, median, 99th percentile and maximum, and PASS or FAIL against
# LIMIT_MS (20 ms); the last phase also prints when Previous's lines reached the simulator.
# Everything runs under its own Xvfb and session bus in a network namespace that has only
# loopback. MERIDO runs from a copy in a temporary folder whose merido.ini points it at the
# simulator and connects at start without the update check. It builds Release into
# build-release/ (BUILD_DIR and BUILD_TYPE to change).
#
#   bash scripts/latency.sh            SECONDS_PER_PHASE=30 bash scripts/latency.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${BUILD_DIR:-build-release}")
seconds=${SECONDS_PER_PHASE:-10}
limit_ms=${LIMIT_MS:-20}
previous_ms=${PREVIOUS_MS:-500}

if [ -z "${MERIDO_BENCH_NAMESPACE:-}" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
  cmake --build "$build_dir" -j"$(nproc)" --target merido merido-sim merido-bench-latency >/dev/null
  unshare_cmd=(unshare -n)
  [ "$(id -u)" -eq 0 ] || unshare_cmd=(unshare -rn)
  exec "${unshare_cmd[@]}" env MERIDO_BENCH_NAMESPACE=1 BUILD_DIR="$build_dir" bash "$0" "$@"
fi

ip link set lo up
work=$(mktemp -d)
xvfb_pid=""
bus_pid=""
sim_pid=""
merido_pid=""
stop_phase() {
  local pid
  for pid in $merido_pid $sim_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  merido_pid="" sim_pid=""
}
cleanup() {
  stop_phase
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display number and writes it to the descriptor given.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "latency: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8

# A session bus of its own: the media controls register there and nowhere else.
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } \
  < <(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS

port=2323
mkdir "$work/merido"
cp "$build_dir/src/gui/merido" "$work/merido/merido"
cat >"$work/merido/merido.ini" <<INI
[Device]
IP_Address=127.0.0.1
Port=$port

[Options]
No_Update_Check=1
Auto_Connect=1
INI

# start_phase <source>: the simulator on that source, its received lines stamped with the wall
# clock (microseconds) as they arrive, and MERIDO connecting to it.
start_phase() {
  : >"$work/sim.log"
  "$build_dir/sim/merido-sim" --listen 127.0.0.1 --port "$port" --source "$1" --verbose \
    > >(while IFS= read -r line; do echo "$EPOCHREALTIME $line"; done >>"$work/sim.log") &
  sim_pid=$!
  for _ in $(seq 1 100); do
    grep -q listening "$work/sim.log" && break
    sleep 0.05
  done
  "$work/merido/merido" >/dev/null 2>&1 &
  merido_pid=$!
}

measure="$build_dir/tools/merido-bench-latency"
status=0
echo "MERIDO's event loop: answers to a D-Bus property read every 5 ms, $seconds s per phase" \
  "(Xvfb, Qt xcb platform, loopback only; limit $limit_ms ms)"
start_phase CD
"$measure" --phase idle --seconds "$seconds" --limit-ms "$limit_ms" || status=1
stop_phase
start_phase USB
"$measure" --phase poll --seconds "$seconds" --limit-ms "$limit_ms" || status=1
"$measure" --phase previous --seconds "$seconds" --limit-ms "$limit_ms" \
  --previous-every "$previous_ms" 2>"$work/previous.txt" || status=1
stop_phase

# When each Previous's four lines reached the simulator: the pause from the call to the first
# line (NS9C) and between the lines that follow, medians over the calls whose lines came before
# the next call.
sed -n 's/^previous_at_ms=//p' "$work/previous.txt" >"$work/calls.txt"
awk -v calls="$work/calls.txt" '
  BEGIN { while ((getline t < calls) > 0) call[++n] = t }
  $2 == "<<<" && $3 ~ /^NS9[ACE]$/ { at[++m] = $1 * 1000; word[m] = $3 }
  function med(a, c,    i, j, t) {
    for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return (c % 2) ? a[(c + 1) / 2] : (a[c / 2] + a[c / 2 + 1]) / 2
  }
  END {
    k = 1
    for (c = 1; c <= n; c++) {
      while (k <= m && at[k] < call[c]) k++
      if (k + 3 > m || word[k] != "NS9C" || word[k + 3] != "NS9A" || (c < n && at[k + 3] > call[c + 1])) continue
      ++s; first[s] = at[k] - call[c]
      for (g = 1; g <= 3; g++) gap[g, s] = at[k + g] - at[k + g - 1]
      k += 4
    }
    if (s == 0) { print "Previous: no call whose four lines came before the next call"; exit }
    for (g = 1; g <= 3; g++) { for (i = 1; i <= s; i++) v[i] = gap[g, i]; gm[g] = med(v, s) }
    printf "Previous (%d of %d calls complete before the next): call to NS9C %.0f ms, then %.0f, %.0f, %.0f ms between the lines (medians)\n",
      s, n, med(first, s), gm[1], gm[2], gm[3]
  }' "$work/sim.log"
echo "What the figures mean: docs/performance.md"
exit "$status"
