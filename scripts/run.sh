#!/usr/bin/env bash
# Installs what is missing, builds the program and the receiver simulator, and starts MERIDO
# against the simulator. MERIDO runs from build/demo with its own settings file there, which
# points it at the simulator on 127.0.0.1 and connects at start; "Find receivers" in the address
# box finds the simulator too. Pass --receiver <address> to use a real receiver instead, or
# --model 2020 to make the simulator a current receiver (named inputs, now playing on its
# port-1255 interface); the settings file then points MERIDO at the simulator's ports for that
# interface and for cover art.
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
heos_port=${SIM_HEOS_PORT:-1255}
http_port=${SIM_HTTP_PORT:-2380}
model=2010
while [ "${1:-}" = "--receiver" ] || [ "${1:-}" = "--model" ]; do
  if [ "$1" = "--receiver" ]; then
    receiver=$2
    port=23
  else
    model=$2
  fi
  shift 2
done
if [ "$receiver" != 127.0.0.1 ] && [ "$model" != 2010 ]; then
  echo "run.sh: --model chooses the simulated receiver; a real receiver is what it is" >&2
  exit 2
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

# Sets key=value in the [Options] section of the demo settings file (an empty value removes the
# key), so that every start points MERIDO at the simulator it starts.
set_option() {
  local key=$1 value=$2 file=$demo/merido.ini
  sed -i "/^ *$key *=/Id" "$file"
  [ -n "$value" ] || return 0
  if grep -qi '^ *\[Options\] *$' "$file"; then
    sed -i "/^ *\[[Oo][Pp][Tt][Ii][Oo][Nn][Ss]\] *\$/a $key=$value" "$file"
  else
    printf '\n[Options]\n%s=%s\n' "$key" "$value" >>"$file"
  fi
}
if [ "$receiver" = 127.0.0.1 ] && grep -qi '^ *IP_Address *= *127\.0\.0\.1 *$' "$demo/merido.ini"; then
  # On the 2010 model nothing answers on HEOS_Port, as on an older receiver.
  set_option HEOS_Port "$heos_port"
  set_option Cover_Art_Port "$http_port"
else  # a real receiver: its own ports
  set_option HEOS_Port ""
  set_option Cover_Art_Port ""
fi

sim_pid=""
if [ "$receiver" = 127.0.0.1 ]; then
  sim_args=(--listen 127.0.0.1 --port "$port" --ssdp-port "$ssdp_port" --model "$model"
    --http-port "$http_port")
  if [ "$model" = 2020 ]; then
    sim_args+=(--heos-port "$heos_port")
  fi
  "$build_dir/sim/merido-sim" "${sim_args[@]}" &
  sim_pid=$!
  trap 'kill $sim_pid 2>/dev/null || true' EXIT
  sleep 0.3
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run.sh: the simulator did not start (see above); SIM_PORT, SIM_HEOS_PORT and" \
      "SIM_HTTP_PORT choose other ports" >&2
    exit 1
  fi
  echo "To see MERIDO find a lost receiver and get back to it: kill -USR1 $sim_pid" >&2
fi
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found; starting MERIDO under Xvfb (xvfb-run)." >&2
  xvfb-run -a "$demo/merido" "$@"
else
  "$demo/merido" "$@"
fi
