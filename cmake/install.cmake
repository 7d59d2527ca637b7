# Installing Flipbook the way desktop programs are installed: make install
# (cmake --install, under CMAKE_INSTALL_PREFIX and DESTDIR) and make package
# (a Debian package, made by CPack's DEB generator from the same rules):
#
#   bin/flipbook, bin/flipbook-tool       (the package: /usr/games/)
#   share/man/man6/flipbook.6.gz, share/man/man1/flipbook-tool.1.gz
#   share/applications/ID.desktop         the menu entry (the demo game)
#   share/metainfo/ID.metainfo.xml        AppStream metadata
#   share/icons/hicolor/NxN/apps/ID.png   N = 16 32 48 64 128 256, and scalable/apps/ID.svg
#   share/doc/flipbook/                   README.md, copyright, changelog.gz
#
# with ID the application's id below. The programs need nothing else: the
# demo game is inside flipbook, and neither program reads its installation
# folder. The sources of all but the programs are in dist/; the manual pages,
# the metadata and the changelog get the version here, and the icon's PNGs
# are rendered from its SVG.
include(GNUInstallDirs)

set(FLIPBOOK_APP_ID io.github.flipbook.Flipbook)
set(FLIPBOOK_SCREENSHOT_URL "https://flipbook.invalid/screenshots"
    CACHE STRING "Where dist/screenshots/ is published; the AppStream metadata names FLIPBOOK_SCREENSHOT_URL/NAME.png")
set(FLIPBOOK_MAINTAINER "The Flipbook developers <maintainers@flipbook.invalid>"
    CACHE STRING "The Debian package's maintainer, as NAME <EMAIL>")
set(FLIPBOOK_ICON_SIZES 16 32 48 64 128 256)

# Directories made by the install are 0755 whatever the umask (Debian's rule).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)

find_program(FLIPBOOK_RSVG_CONVERT rsvg-convert)
if(NOT FLIPBOOK_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is missing: install the Debian package librsvg2-bin (or run make bootstrap)")
endif()
find_program(FLIPBOOK_GZIP gzip REQUIRED)

set(FLIPBOOK_DIST_OUT ${CMAKE_BINARY_DIR}/dist)
set(FLIPBOOK_DIST_FILES)

# Manual pages and the Debian changelog: the version filled in, then
# compressed without a name or time stamp, so that two builds give the same bytes.
foreach(source man/flipbook.6 man/flipbook-tool.1 debian/changelog)
  get_filename_component(name ${source} NAME)
  configure_file(${CMAKE_SOURCE_DIR}/dist/${source}.in ${FLIPBOOK_DIST_OUT}/${name} @ONLY)
  add_custom_command(OUTPUT ${FLIPBOOK_DIST_OUT}/${name}.gz
    COMMAND ${FLIPBOOK_GZIP} -9 -n -k -f ${FLIPBOOK_DIST_OUT}/${name}
    DEPENDS ${FLIPBOOK_DIST_OUT}/${name}
    COMMENT "Compressing ${name}")
  list(APPEND FLIPBOOK_DIST_FILES ${FLIPBOOK_DIST_OUT}/${name}.gz)
endforeach()

configure_file(${CMAKE_SOURCE_DIR}/dist/${FLIPBOOK_APP_ID}.metainfo.xml.in
               ${FLIPBOOK_DIST_OUT}/${FLIPBOOK_APP_ID}.metainfo.xml @ONLY)

set(FLIPBOOK_ICON_SVG ${CMAKE_SOURCE_DIR}/dist/icons/flipbook.svg)
foreach(size ${FLIPBOOK_ICON_SIZES})
  set(png ${FLIPBOOK_DIST_OUT}/icons/${size}x${size}/${FLIPBOOK_APP_ID}.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${FLIPBOOK_DIST_OUT}/icons/${size}x${size}
    COMMAND ${FLIPBOOK_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${FLIPBOOK_ICON_SVG}
    DEPENDS ${FLIPBOOK_ICON_SVG}
    COMMENT "Rendering the icon at ${size} x ${size}")
  list(APPEND FLIPBOOK_DIST_FILES ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(flipbook_dist ALL DEPENDS ${FLIPBOOK_DIST_FILES})

install(TARGETS flipbook flipbook-tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${FLIPBOOK_DIST_OUT}/flipbook.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${FLIPBOOK_DIST_OUT}/flipbook-tool.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/dist/${FLIPBOOK_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${FLIPBOOK_DIST_OUT}/${FLIPBOOK_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${FLIPBOOK_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${FLIPBOOK_APP_ID}.svg)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/dist/debian/copyright
              ${FLIPBOOK_DIST_OUT}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package (make package): the install above under /usr, with
# the programs in /usr/games as Debian keeps games (cmake/package_layout.cmake),
# the programs stripped, its dependencies found by dpkg-shlibdeps from the
# libraries the programs link (SDL2, libpng, the C and C++ runtimes).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME flipbook)
set(CPACK_PACKAGE_VENDOR "The Flipbook developers")
set(CPACK_PACKAGE_CONTACT "${FLIPBOOK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen animated adventures where each move must come in time")
set(CPACK_PACKAGE_DESCRIPTION
    "Flipbook re-creates an old DOS game for EGA PCs: full-screen animations
driven by scene scripts, in which the player must jump, duck, take a door or
throw fire at the moment the scene asks for it. It plays the game's data files
from a folder or from thirteen floppy-disk images over a small, deterministic
virtual PC, in a window with the PC speaker's sound, the keyboard and a gamepad
or joystick, or headless for tests.

A complete demo game of nine levels, made with Flipbook's own tools, is built
into the program. flipbook-tool makes and inspects data sets: animation
streams, scene scripts, pictures and floppy sets.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/package_layout.cmake)
include(CPack)

# The checks of all this (tests/install): install into a scratch DESTDIR and
# run the installed programs, validate the desktop entry, the metadata and the
# manual pages, hold the manual pages to the programs' --help, and build and
# check the package. make test runs them in the release build only (label install).
# An install (cpack's too) writes the build's install_manifest.txt, which the
# DESTDIR test reads: the two never run at once.
foreach(test destdir package man_options)
  add_test(NAME install_${test} COMMAND ${CMAKE_SOURCE_DIR}/tests/install/${test}_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install_${test} PROPERTIES TIMEOUT 300 LABELS install)
endforeach()
set_tests_properties(install_destdir install_package PROPERTIES RESOURCE_LOCK flipbook_install_manifest)
