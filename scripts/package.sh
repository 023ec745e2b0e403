#!/usr/bin/env bash
# Builds MERIDO in Release mode, packs it as a Debian package, checks the package with lintian
# (which must report no error) and prints the .deb's path.
# Install it with: apt-get install ./merido_1.0.0_amd64.deb   (as root)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# cpack's dependency list comes from dpkg-shlibdeps, which it only runs when `file` is there;
# lintian checks the package.
missing=()
command -v file >/dev/null || missing+=(file)
command -v lintian >/dev/null || missing+=(lintian)
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  # Its progress goes to stderr: stdout is the package's path alone.
  $sudo_cmd apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
fi
build_dir=${BUILD_DIR:-build-release}
# The package holds the programs only: no tests, so neither Qt Test nor Qt's private headers.
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target merido merido-sim >&2
# cpack ends with "CPack: - package: <path> generated."
deb=$(cd "$build_dir" && cpack -G DEB | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p')
[ -f "$deb" ] || { echo "package.sh: cpack made no package" >&2; exit 1; }
# The package must carry both programs, the menu and software-centre entries, the manual pages,
# the icons, the copyright file and the changelog, and depend on the condensed font.
listing=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/merido ./usr/bin/merido-sim ./usr/share/applications/merido.desktop \
            ./usr/share/metainfo/org.merido.merido.metainfo.xml \
            ./usr/share/man/man1/merido.1.gz ./usr/share/man/man1/merido-sim.1.gz \
            ./usr/share/icons/hicolor/scalable/apps/merido.svg \
            ./usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/merido.png \
            ./usr/share/doc/merido/copyright ./usr/share/doc/merido/changelog.gz; do
  grep -q " $file\$" <<<"$listing" || { echo "package.sh: $file missing from $deb" >&2; exit 1; }
done
dpkg-deb --field "$deb" Depends | grep -q "fonts-dejavu-extra" ||
  { echo "package.sh: $deb does not depend on fonts-dejavu-extra" >&2; exit 1; }
# lintian's exit status fails on errors; its warnings and informational tags are shown.
echo "package.sh: lintian $(basename "$deb")" >&2
lintian --fail-on error --display-info "$deb" >&2 ||
  { echo "package.sh: lintian reports errors in $deb" >&2; exit 1; }
realpath "$deb"
