#!/usr/bin/env bash
# Installs what building, running and testing MERIDO needs on Debian 12, if it is missing.
set -euo pipefail
packages=(build-essential cmake qt6-base-dev qt6-base-dev-tools libgl-dev libx11-dev libfontconfig-dev
          iputils-ping iproute2
          util-linux xvfb xauth xdotool openbox fonts-dejavu-core fonts-dejavu-extra qt6-base-private-dev
          dbus-daemon dbus-bin avahi-daemon appstream desktop-file-utils man-db groff-base)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
