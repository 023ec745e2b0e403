#!/usr/bin/env bash
# Start-up and idle benchmark, printed side by side in one run (explained in docs/performance.md):
#  - CPU time of all threads and wall time from launch to the main window shown, and resident
#    memory a second later, for MERIDO, for the design floor (MERIDO's designed main window with
#    nothing behind it: what any program showing this window pays) and for a bare Qt window of the
#    same size (the toolkit's floor), with MERIDO's ratios against both; median of RUNS rounds,
#    the three programs taking turns in each;
#  - where MERIDO's start-up time goes, phase by phase (its MERIDO_STARTUP_TRACE marks), and where
#    its resident memory is, mapping by mapping (/proc/<pid>/smaps), beside the floors';
#  - MERIDO's idle CPU over CPU_SECONDS while connected to the receiver simulator.
# Everything runs under its own Xvfb in a network namespace that has only loopback. MERIDO runs
# from a copy in a temporary folder whose merido.ini points it at the simulator and connects at
# start without the update check. It builds Release into build-release/ (BUILD_DIR to change).
#
#   bash scripts/benchmark.sh            RUNS=9 CPU_SECONDS=60 bash scripts/benchmark.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${BUILD_DIR:-build-release}")
runs=${RUNS:-5}
cpu_seconds=${CPU_SECONDS:-30}

if [ -z "${MERIDO_BENCH_NAMESPACE:-}" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build_dir" -j"$(nproc)" \
    --target merido merido-sim merido-barewindow merido-designfloor merido-bench-startup >/dev/null
  unshare_cmd=(unshare -n)
  [ "$(id -u)" -eq 0 ] || unshare_cmd=(unshare -rn)
  exec "${unshare_cmd[@]}" env MERIDO_BENCH_NAMESPACE=1 BUILD_DIR="$build_dir" bash "$0" "$@"
fi

ip link set lo up
work=$(mktemp -d)
# The main window's caption carries the version the build was configured with.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=\([0-9]*\.[0-9]*\).*/\1/p' "$build_dir/CMakeCache.txt")
title="MERIDO $version"
xvfb_pid=""
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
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
[ -s "$work/display" ] || { echo "benchmark: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(cat "$work/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8

port=2323
"$build_dir/sim/merido-sim" --listen 127.0.0.1 --port "$port" --verbose >>"$work/sim.log" &
sim_pid=$!
for _ in $(seq 1 100); do
  grep -q listening "$work/sim.log" && break
  sleep 0.05
done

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

bench="$build_dir/tools/merido-bench-startup"
bare="$build_dir/tools/merido-barewindow"
design="$build_dir/tools/merido-designfloor"
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p"; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }

: >"$work/merido.txt"
: >"$work/bare.txt"
: >"$work/design.txt"
: >"$work/trace.txt"
for _ in $(seq 1 "$runs"); do
  # The three programs take turns, so a change in the machine's load hits them alike.
  "$bench" --title "$title" --smaps "$work/merido.smaps" \
    --setenv MERIDO_STARTUP_TRACE=@LAUNCHED_NS@ -- "$work/merido/merido" \
    >>"$work/merido.txt" 2>>"$work/trace.txt"
  "$bench" --title "MERIDO bare window" --smaps "$work/bare.smaps" -- \
    "$bare" --launched-ns @LAUNCHED_NS@ --linger-ms 5000 >>"$work/bare.txt"
  "$bench" --title "MERIDO design floor" --smaps "$work/design.smaps" -- \
    "$design" --launched-ns @LAUNCHED_NS@ --linger-ms 5000 >>"$work/design.txt"
done
connects=$(grep -ac "client connected" "$work/sim.log" || true)

stat_of() { grep shown_ms "$1" | field "$2" | median; }
report_of() { sed -n "s/$2 after \([0-9.]*\) ms/\1/p" "$1" | median; }
m_cpu=$(stat_of "$work/merido.txt" cpu_ms)
b_cpu=$(stat_of "$work/bare.txt" cpu_ms)
d_cpu=$(stat_of "$work/design.txt" cpu_ms)
m_shown=$(stat_of "$work/merido.txt" shown_ms)
b_shown=$(stat_of "$work/bare.txt" shown_ms)
d_shown=$(stat_of "$work/design.txt" shown_ms)
m_painted=$(awk -F'\t' '$2 == "first paint done" {print $3}' "$work/trace.txt" | median)
b_painted=$(report_of "$work/bare.txt" "first paint done")
d_painted=$(report_of "$work/design.txt" "first paint done")
b_main=$(report_of "$work/bare.txt" "main entered")
d_main=$(report_of "$work/design.txt" "main entered")
b_own=$(report_of "$work/bare.txt" "first expose")
d_own=$(report_of "$work/design.txt" "first expose")
m_rss=$(stat_of "$work/merido.txt" rss_kb)
b_rss=$(stat_of "$work/bare.txt" rss_kb)
d_rss=$(stat_of "$work/design.txt" rss_kb)
m_hwm=$(stat_of "$work/merido.txt" hwm_kb)
b_hwm=$(stat_of "$work/bare.txt" hwm_kb)
d_hwm=$(stat_of "$work/design.txt" hwm_kb)

: >"$work/sim.log"
cpu_line=$("$bench" --title "$title" --settle-ms 2000 --cpu-seconds "$cpu_seconds" -- \
  "$work/merido/merido")
cpu=$(field cpu_percent <<<"$cpu_line")
queries=$(grep -ac "<<< " "$work/sim.log" || true)

mb() { awk -v kb="$1" 'BEGIN {printf "%.1f MB", kb / 1024}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f x", a / b}'; }
echo "MERIDO start-up, median of $runs rounds of MERIDO, the design floor and the bare window"
echo "(Xvfb, Qt xcb platform, loopback only)"
# row <label> <MERIDO> <design floor> <bare window> <unit: ms or MB>
row() {
  local m=$2 d=$3 b=$4
  if [ "$5" = MB ]; then m=$(mb "$2") d=$(mb "$3") b=$(mb "$4"); else m="$2 ms" d="$3 ms" b="$4 ms"; fi
  printf '%-36s %10s %12s %7s %11s %7s\n' "$1" "$m" "$d" "$(ratio "$2" "$3")" "$b" "$(ratio "$2" "$4")"
}
printf '%-36s %10s %12s %7s %11s %7s\n' "" "MERIDO" "design floor" "ratio" "bare window" "ratio"
row "CPU time to main window shown (*)" "$m_cpu" "$d_cpu" "$b_cpu" ms
row "launch to main window shown" "$m_shown" "$d_shown" "$b_shown" ms
row "launch to first paint done (**)" "$m_painted" "$d_painted" "$b_painted" ms
row "resident memory 1 s later (VmRSS)" "$m_rss" "$d_rss" "$b_rss" MB
row "peak resident memory (VmHWM)" "$m_hwm" "$d_hwm" "$b_hwm" MB
echo "The design floor is MERIDO's main window as designed (src/gui/mainunit.ui) with nothing behind"
echo "it (tools/designfloor.cpp): what any program showing this window pays. The bare window is an"
echo "empty window of the same size (tools/barewindow.cpp), the toolkit's floor. Goals against the"
echo "design floor: CPU time to shown at most 1.10 x, resident memory at most 1.12 x."
echo "(*) all threads, user and kernel, those that ended before included (the process's CPU-time"
echo "clock): steadier than the wall time on a loaded machine."
echo "(**) the programs' own clocks (MERIDO_STARTUP_TRACE, the floors' reports): a window is mapped"
echo "first, then painted."
echo "MERIDO connected to the simulator in $connects of $runs runs."

echo
echo "Where MERIDO's start-up time goes (MERIDO_STARTUP_TRACE marks, ms since launch; medians):"
awk -F'\t' '$1 == "startup-trace" {
    if (!($2 in seen)) { seen[$2] = 1; order[++n] = $2 }
    at[$2, ++count[$2]] = $3; step[$2, count[$2]] = $4; cpu[$2, count[$2]] = $5
  }
  function med(arr, key, c,    i, j, t, v) {
    for (i = 1; i <= c; i++) v[i] = arr[key, i]
    for (i = 1; i <= c; i++) for (j = i + 1; j <= c; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
    return (c % 2) ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2
  }
  END {
    printf "  %-36s %10s %10s %10s\n", "phase (ends with)", "at", "took", "CPU (*)"
    for (k = 1; k <= n; k++)
      printf "  %-36s %7.1f ms %7.1f ms %7.1f ms\n", order[k], med(at, order[k], count[order[k]]),
        med(step, order[k], count[order[k]]), med(cpu, order[k], count[order[k]])
  }' "$work/trace.txt"
echo "  (*) CPU time of the whole process (all its threads, user and kernel) in the phase."
echo "  The design floor enters main at $d_main ms and is first exposed at $d_own ms; the bare window"
echo "  at $b_main ms and $b_own ms."

echo
echo "Where the resident memory is (kB of VmRSS by mapping, last run):"
bash scripts/smaps-summary.sh "$work/merido.smaps" "$work/design.smaps" "$work/bare.smaps"
echo
echo "MERIDO idle CPU while connected to the simulator, over $cpu_seconds s:" \
  "$cpu % of one core ($queries lines reached the simulator in that run)"
echo
echo "What the figures mean and where the time and memory go: docs/performance.md"
