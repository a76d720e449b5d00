# Desktop entry, icons and the Debian package (cpack -G DEB in the build directory).
#
# The icons are the first ship pointing up, black made transparent; rebuild them with
#   convert img/ships/ship_01br.png -transparent black -rotate -90 -strip \
#     -define png:exclude-chunks=date,time packaging/orvandel.png
#   convert img/ships/ship_01br.png -transparent black -rotate -90 -filter point -resize 300% \
#     -filter Lanczos -resize 128x128 -strip -define png:exclude-chunks=date,time \
#     packaging/orvandel-128.png

install(FILES ${CMAKE_SOURCE_DIR}/packaging/orvandel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orvandel.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orvandel-128.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps
        RENAME orvandel.png)

# cpack and `make install` take what is built and build nothing themselves, so that packaging
# from a test never starts a build in the tree under test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_PACKAGE_NAME orvandel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Orvandel contributors")
set(CPACK_PACKAGE_CONTACT "Orvandel contributors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player space dogfight on one keyboard")
set(CPACK_PACKAGE_DESCRIPTION
    "Two ships fight in a square battlefield on a split screen, with lasers that overheat,\n"
    "rockets and homing bombs. Both players share one keyboard.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY orvandel)
set(CPACK_STRIP_FILES ON)

# Only the default component (the game and the files above) is packaged; the tests,
# benchmarks and tools are never installed.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

set(CPACK_DEBIAN_PACKAGE_NAME orvandel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvandel contributors")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  # SDL opens libGL.so.1 at run time, which the linked libraries do not show.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgl1")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # Debian 12 names, for machines without dpkg-dev.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libsdl2-2.0-0, libgl1, libopengl0, libpng16-16, zlib1g, libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
