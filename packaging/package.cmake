# What an install adds besides the programs (their install rules sit beside
# their targets), and the Debian package built from it by CPack:
#   cmake --install build --prefix /usr    or    cd build && cpack -G DEB
include(GNUInstallDirs)

# The programs this build makes; the command-line tool only where it exists.
set(_veltrane_programs veltrane veltrane-board)
if(TARGET veltrane-cli)
    list(APPEND _veltrane_programs veltrane-cli)
endif()

install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.veltrane.Veltrane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/org.veltrane.Veltrane.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/veltrane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/veltrane-64.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
        RENAME veltrane.png)

# Manual pages and the changelog are installed compressed, as Debian wants
# them; -n keeps the name and time out of the gzip header, so the same
# source gives the same bytes.
function(veltrane_gzip source output)
    add_custom_command(OUTPUT ${output}
        COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" gzip ${source} ${output}
        DEPENDS ${source} VERBATIM)
endfunction()

set(_veltrane_compressed)
foreach(program IN LISTS _veltrane_programs)
    set(_page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    veltrane_gzip(${PROJECT_SOURCE_DIR}/docs/man/${program}.1 ${_page})
    list(APPEND _veltrane_compressed ${_page})
    install(FILES ${_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# A native package: its own changelog, with the maintainer filled in.
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${CMAKE_BINARY_DIR}/doc/changelog @ONLY)
veltrane_gzip(${CMAKE_BINARY_DIR}/doc/changelog ${CMAKE_BINARY_DIR}/doc/changelog.gz)
list(APPEND _veltrane_compressed ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_target(veltrane_compressed_docs ALL DEPENDS ${_veltrane_compressed})
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The programs link only system libraries, so the $ORIGIN search path that
# the Qt project set-up gives every executable would only let a stray
# library beside /usr/bin be loaded first.
set_target_properties(${_veltrane_programs} PROPERTIES INSTALL_RPATH "")

set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VENDOR "The Veltrane developers")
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
