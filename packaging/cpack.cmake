# The Debian package (cpack -G DEB, see scripts/package.sh). Included last by the top-level
# CMakeLists.txt, once every install() rule is known.
# Packing installs only what install() names (merido, its network module, merido-sim, menu and
# software-centre entries, manual pages, icons); without this, cpack would first build every target, the tests
# included.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME merido)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "MERIDO developers")
set(CPACK_PACKAGE_CONTACT "MERIDO developers <dev@merido.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "remote control for Denon and Marantz network audio/video receivers")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "MERIDO developers <dev@merido.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the first line; CPack indents these lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "MERIDO drives a receiver over its plain-text network control protocol
(TCP port 23): power, master volume, mute, input source, transport, tuner
bands, radio-station presets and the receiver's network display.

The package also holds merido-sim, a simulated receiver on a loopback port
for trying the program without the device.")
# dpkg-shlibdeps adds the libraries the binaries link; the rest are needed at run time only:
# the platform plugins, the ping program that checks the receiver answers before connecting, and
# the condensed font the windows ask for (without it captions fall back to a wider face).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6, libqt6gui6, libqt6widgets6, libqt6network6, libqt6dbus6, qt6-qpa-plugins, iputils-ping, fonts-dejavu-extra")

include(CPack)
