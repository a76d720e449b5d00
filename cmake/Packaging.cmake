# Desktop entry, icons, manual page, AppStream metadata, copyright and changelog, and the
# Debian package (cpack -G DEB in the build directory). The scalable icon is drawn by hand in
# packaging/orvandel.svg.
#
# The icons are the first ship pointing up, black made transparent; rebuild them with
#   convert img/ships/ship_01br.png -transparent black -rotate -90 -strip \
#     -define png:exclude-chunks=date,time packaging/orvandel.png
#   convert img/ships/ship_01br.png -transparent black -rotate -90 -filter point -resize 300% \
#     -filter Lanczos -resize 128x128 -strip -define png:exclude-chunks=date,time \
#     packaging/orvandel-128.png

set(PACKAGING ${CMAKE_SOURCE_DIR}/packaging)

# The manual page and the changelog are installed compressed, as Debian wants them; the game's
# target makes them, so that building just the game leaves everything to install.
set(COMPRESSED_DOCS)
foreach(doc orvandel.6 changelog)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${PACKAGING}/${doc}
            ${CMAKE_BINARY_DIR}/packaging/${doc}.gz
    DEPENDS ${PACKAGING}/${doc}
    VERBATIM)
  list(APPEND COMPRESSED_DOCS ${CMAKE_BINARY_DIR}/packaging/${doc}.gz)
endforeach()
add_custom_target(orvandel_docs DEPENDS ${COMPRESSED_DOCS})
add_dependencies(orvandel orvandel_docs)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A stripped install (cpack, `cmake --install --strip`) also drops the compiler's notes.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                            \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${ORVANDEL_INSTALL_BINDIR}/orvandel\"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()")

install(FILES ${CMAKE_BINARY_DIR}/packaging/orvandel.6.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz ${PACKAGING}/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PACKAGING}/org.orvandel.Orvandel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PACKAGING}/orvandel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/orvandel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# Record files (*.orvandel-replay) open in the game: their type, for the desktop entry's
# MimeType.
install(FILES ${PACKAGING}/orvandel-mime.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME orvandel.xml)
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
set(ORVANDEL_MAINTAINER
    "Orvandel contributors <maintainers@users.noreply.c-seed-936bb80c.example>"
    CACHE STRING "Name and address in the Debian package's Maintainer field")
set(CPACK_PACKAGE_CONTACT "${ORVANDEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player space dogfight on one keyboard")
# Lines under 80 columns, as Debian's tools want them.
set(CPACK_PACKAGE_DESCRIPTION
    "Two ships fight in a square battlefield on a split screen, with lasers\n"
    "that overheat, rockets and homing bombs. Both players share one keyboard\n"
    "or play with gamepads; one player can fight the computer pilot, and two\n"
    "machines can play one match over the network.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY orvandel)
set(CPACK_STRIP_FILES ON)

# Only the default component (the game and the files above) is packaged; the tests,
# benchmarks and tools are never installed.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

set(CPACK_DEBIAN_PACKAGE_NAME orvandel)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ORVANDEL_MAINTAINER}")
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
      "libsdl2-2.0-0, libgl1, libopengl0, libpng16-16, zlib1g, libenet7, libminiupnpc17, libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
