#!/usr/bin/env bash
# Installs what is missing, builds the program and the receiver simulator, and starts MERIDO
# against the simulator. MERIDO runs from build/demo with its own settings file there, which
# points it at the simulator on 127.0.0.1 and connects at start; "Find receivers" in the address
# box finds the simulator too. Pass --receiver <address> to use a real receiver instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build_dir=${BUILD_DIR:-build}
# Only the two programs the demo runs; `bash scripts/test.sh` builds the tests.
echo "run.sh: building merido and merido-sim in $build_dir/"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target merido merido-sim
demo="$build_dir/demo"
mkdir -p "$demo"
cp -f "$build_dir/src/gui/merido" "$demo/merido"

receiver=127.0.0.1
port=${SIM_PORT:-2323}
ssdp_port=${SIM_SSDP_PORT:-1901}
if [ "${1:-}" = "--receiver" ]; then
  receiver=$2
  port=23
  shift 2
fi
if [ ! -f "$demo/merido.ini" ]; then
  cat > "$demo/merido.ini" <<INI
[Device]
IP_Address=$receiver
Port=$port

[Options]
No_Update_Check=1
Auto_Connect=1
INI
  if [ "$receiver" = 127.0.0.1 ]; then
    printf 'Discovery_Address=127.0.0.1\nDiscovery_Port=%s\n' "$ssdp_port" >>"$demo/merido.ini"
  fi
elif [ "$receiver" = 127.0.0.1 ] && ! grep -qi '^ *Discovery_Address *=' "$demo/merido.ini"; then
  # A demo settings file from before discovery: let the search ask the simulator, not the LAN.
  if grep -qi '^ *\[Options\] *$' "$demo/merido.ini"; then
    sed -i "/^ *\[[Oo][Pp][Tt][Ii][Oo][Nn][Ss]\] *\$/a Discovery_Address=127.0.0.1\nDiscovery_Port=$ssdp_port" \
      "$demo/merido.ini"
  else
    printf '\n[Options]\nDiscovery_Address=127.0.0.1\nDiscovery_Port=%s\n' "$ssdp_port" \
      >>"$demo/merido.ini"
  fi
fi

sim_pid=""
if [ "$receiver" = 127.0.0.1 ]; then
  "$build_dir/sim/merido-sim" --listen 127.0.0.1 --port "$port" --ssdp-port "$ssdp_port" &
  sim_pid=$!
  trap 'kill $sim_pid 2>/dev/null || true' EXIT
  sleep 0.3
  echo "To see MERIDO find a lost receiver and get back to it: kill -USR1 $sim_pid" >&2
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; starting MERIDO under Xvfb (xvfb-run)." >&2
  xvfb-run -a "$demo/merido" "$@"
else
  "$demo/merido" "$@"
fi
