#!/usr/bin/env bash
# Builds MERIDO in Release mode and packs it as a Debian package; prints the .deb's path.
# Install it with: apt-get install ./merido_1.0.0_amd64.deb   (as root)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# cpack's dependency list comes from dpkg-shlibdeps, which it only runs when `file` is there.
if ! command -v file >/dev/null; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends file
fi
build_dir=${BUILD_DIR:-build-release}
# The package holds the programs only: no tests, so neither Qt Test nor Qt's private headers.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target merido merido-sim
# cpack ends with "CPack: - package: <path> generated."
deb=$(cd "$build_dir" && cpack -G DEB | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
[ -f "$deb" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
# The package must carry both programs, the menu and software-centre entries, the manual pages
# and the icons, and depend on the condensed font.
listing=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/merido ./usr/bin/merido-sim ./usr/share/applications/merido.desktop \
            ./usr/share/metainfo/org.merido.merido.metainfo.xml \
            ./usr/share/man/man1/merido.1.gz ./usr/share/man/man1/merido-sim.1.gz \
            ./usr/share/icons/hicolor/scalable/apps/merido.svg \
            ./usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/merido.png; do
  grep -q " $file\$" <<<"$listing" || { echo "package.sh: $file missing from $deb" >&2; exit 1; }
done
dpkg-deb --field "$deb" Depends | grep -q "fonts-dejavu-extra" ||
  { echo "package.sh: $deb does not depend on fonts-dejavu-extra" >&2; exit 1; }
realpath "$deb"
