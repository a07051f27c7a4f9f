# What an install adds besides the two programs (their install rules sit
# beside their targets), and the Debian package built from it by CPack:
#   cmake --install build --prefix /usr    or    cd build && cpack -G DEB
include(GNUInstallDirs)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/veltrane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/veltrane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/veltrane-64.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
        RENAME veltrane.png)

# Both programs link only system libraries, so the $ORIGIN search path that
# the Qt project set-up gives every executable would only let a stray
# library beside /usr/bin be loaded first.
set_target_properties(veltrane veltrane-board PROPERTIES INSTALL_RPATH "")

set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VENDOR "Veltrane developers")
set(VELTRANE_PACKAGE_MAINTAINER
    "Veltrane maintainers <maintainers@users.noreply.c-seed-d38eb1fc.example>"
    CACHE STRING "Name and e-mail address written as the package's maintainer")
set(CPACK_PACKAGE_CONTACT "${VELTRANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# Debian shows the description as written: lines under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION [[
Veltrane is a desktop console for bringing up optical motion sensor boards
that speak one-byte commands over a serial line at 57600 baud, 8N1. It reads
and writes the sensor's registers, scans all fifteen of them as a report,
follows the motion as a track, and shows the sensor's 16 x 16 pixel image and
the text the board prints.

The package also holds veltrane-board, a simulated board on a
pseudo-terminal, for trying the console without the hardware.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The window asks for Courier New, which Liberation Mono stands in for with
# the same widths; its fixed layout is measured for them. Without the fonts it
# still runs, in whatever face fontconfig picks.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation2)

# The window system plugin is loaded at run time, so no linker dependency
# names it.
set(_veltrane_runtime_depends qt6-qpa-plugins)
find_program(VELTRANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(VELTRANE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    # Without dpkg-dev, name the libraries the programs link by hand.
    list(PREPEND _veltrane_runtime_depends
        "libc6 (>= 2.34)" "libstdc++6 (>= 11)" "libgcc-s1 (>= 3.0)"
        "libqt6core6 (>= 6.4)" "libqt6gui6 (>= 6.4)" "libqt6widgets6 (>= 6.4)"
        "libqt6serialport6 (>= 6.4)")
endif()
list(JOIN _veltrane_runtime_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
unset(_veltrane_runtime_depends)

# A source tarball (`make package_source`) holds the tree as checked out:
# no build trees, no git store.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/build[^/]*/" "/[.]cache/")

include(CPack)
