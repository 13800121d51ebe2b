# Installing exile as a game of the system, and its Debian package (Linux only).
#
# `cmake --install build --prefix DIR` lays out DIR/games/exile (the launcher),
# DIR/lib/games/exile/exile (the game) and DIR/share/games/exile/data; `cmake --build build
# --target package` writes build/exile_<version>_amd64.deb with the same layout under /usr.
# The Windows build has no launcher and is packaged by cmake/packaging_windows.cmake.
if(NOT WIN32)
  include(GNUInstallDirs)
  set(EXILE_INSTALL_GAMESDIR games CACHE STRING
      "Where the launcher exile goes, relative to the install prefix")
  set(EXILE_INSTALL_LIBEXECDIR lib/games/exile CACHE STRING
      "Where the game's program goes, relative to the install prefix")
  set(EXILE_INSTALL_DATADIR share/games/exile CACHE STRING
      "Where the game's data/ folder goes, relative to the install prefix")
  # The launcher finds the game and its data from its own place, so the three stay relative.
  foreach(dir GAMESDIR LIBEXECDIR DATADIR)
    if(IS_ABSOLUTE "${EXILE_INSTALL_${dir}}")
      message(FATAL_ERROR "EXILE_INSTALL_${dir} must be relative to the install prefix")
    endif()
  endforeach()
  file(RELATIVE_PATH EXILE_PREFIX_FROM_LAUNCHER /prefix/${EXILE_INSTALL_GAMESDIR} /prefix)
  if(EXILE_PREFIX_FROM_LAUNCHER STREQUAL "")
    set(EXILE_PREFIX_FROM_LAUNCHER .)
  endif()
  set(dist ${PROJECT_SOURCE_DIR}/dist)
  set(dist_out ${PROJECT_BINARY_DIR}/dist)
  configure_file(${dist}/exile.in ${dist_out}/exile @ONLY)

  # Debian keeps manual pages and documents compressed, without a time stamp in the gzip header.
  set(compressed)
  foreach(source ${dist}/exile.6 ${dist}/changelog ${PROJECT_SOURCE_DIR}/README.md)
    cmake_path(GET source FILENAME file)
    add_custom_command(OUTPUT ${dist_out}/${file}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dist_out}/${file}
      COMMAND gzip -9nf ${dist_out}/${file}
      DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${dist_out}/${file}.gz)
  endforeach()
  add_custom_command(OUTPUT ${dist_out}/copyright
    COMMAND ${CMAKE_COMMAND} -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
            -DTEMPLATE=${dist}/copyright.in -DOUT=${dist_out}/copyright
            -P ${PROJECT_SOURCE_DIR}/cmake/copyright.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${dist}/copyright.in
            ${PROJECT_SOURCE_DIR}/cmake/copyright.cmake VERBATIM)
  add_custom_target(exile_docs ALL DEPENDS ${compressed} ${dist_out}/copyright)

  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  install(PROGRAMS ${dist_out}/exile DESTINATION ${EXILE_INSTALL_GAMESDIR})
  install(TARGETS exile RUNTIME DESTINATION ${EXILE_INSTALL_LIBEXECDIR})
  # A stripped install (the package's) also drops the compilers' version notes, as Debian's own
  # packages do.
  if(CMAKE_OBJCOPY)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${EXILE_INSTALL_LIBEXECDIR}/exile\")
    endif()")
  endif()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data DESTINATION ${EXILE_INSTALL_DATADIR})
  install(FILES ${dist_out}/exile.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${dist_out}/copyright ${dist_out}/changelog.gz ${dist_out}/README.md.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})

  # The desktop's menu entry (a game in a terminal), its icon in every size of the hicolor theme
  # (dist/icons, drawn by tools/icon) and what software centres show. The metainfo's release is
  # this version on the date of the changelog's newest entry.
  file(STRINGS ${dist}/changelog signature REGEX "^ -- " LIMIT_COUNT 1)
  if(NOT signature MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    message(FATAL_ERROR "dist/changelog: no date in its newest entry's signature line")
  endif()
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  math(EXPR month "${month} + 101")  # 101 to 112: the month with a leading zero after the 1
  math(EXPR day "${CMAKE_MATCH_1} + 100")
  string(SUBSTRING ${month} 1 2 month)
  string(SUBSTRING ${day} 1 2 day)
  set(year ${CMAKE_MATCH_3})
  set(EXILE_RELEASE_DATE ${year}-${month}-${day})
  configure_file(${dist}/exile.metainfo.xml.in ${dist_out}/org.example.exile.metainfo.xml @ONLY)
  install(FILES ${dist}/exile.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${dist_out}/org.example.exile.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${dist}/icons/exile-${size}.png RENAME exile.png
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  install(FILES ${dist}/icons/exile.svg
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
  install(FILES ${dist}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME exile)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME exile)
  set(CPACK_PACKAGE_VENDOR "exile developers")
  set(CPACK_PACKAGE_CONTACT "exile developers <exile@example.org>")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text adventure of an exile's flight, with tracker music")
  set(CPACK_PACKAGE_DESCRIPTION
"A small text adventure with role-playing records, played in a text console,
with tracker-module music. You were blamed for a crime you did not commit and
exiled from the city: choose a race and a class, then find your way through
the night streets to the city gate before the guards find you.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
  find_program(EXILE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT EXILE_DPKG_SHLIBDEPS)
    message(STATUS "dpkg-shlibdeps not found (Debian dpkg-dev): a package would name no libraries")
  endif()
  include(CPack)
endif()
