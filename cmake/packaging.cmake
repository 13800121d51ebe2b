# Installing exile as a game of the system (Linux only).
#
# `cmake --install build --prefix DIR` lays out DIR/games/exile (the launcher),
# DIR/lib/games/exile/exile (the game) and DIR/share/games/exile/data. The Debian package is
# this install under /usr, made by debian/rules (dpkg-buildpackage), which installs the
# package's copyright, changelog and lintian overrides itself: -DEXILE_INSTALL_PACKAGE_FILES=OFF
# leaves them to it. The Windows build has no launcher and is packaged by
# cmake/packaging_windows.cmake.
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
  option(EXILE_INSTALL_PACKAGE_FILES
         "Install the copyright, the changelog and the lintian overrides (debhelper's in a package build)" ON)
  set(dist ${PROJECT_SOURCE_DIR}/dist)
  set(debian ${PROJECT_SOURCE_DIR}/debian)
  set(dist_out ${PROJECT_BINARY_DIR}/dist)
  configure_file(${dist}/exile.in ${dist_out}/exile @ONLY)

  # Debian keeps manual pages and documents compressed, without a time stamp in the gzip header.
  set(compressed)
  foreach(source ${dist}/exile.6 ${debian}/changelog ${PROJECT_SOURCE_DIR}/README.md)
    cmake_path(GET source FILENAME file)
    add_custom_command(OUTPUT ${dist_out}/${file}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dist_out}/${file}
      COMMAND gzip -9nf ${dist_out}/${file}
      DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${dist_out}/${file}.gz)
  endforeach()
  # The README's deeper parts go beside it, in docs/ as the README names them.
  file(GLOB documents ${PROJECT_SOURCE_DIR}/docs/*.md)
  list(SORT documents)
  set(documents_gz)
  foreach(source IN LISTS documents)
    cmake_path(GET source FILENAME file)
    add_custom_command(OUTPUT ${dist_out}/docs/${file}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dist_out}/docs/${file}
      COMMAND gzip -9nf ${dist_out}/docs/${file}
      DEPENDS ${source} VERBATIM)
    list(APPEND documents_gz ${dist_out}/docs/${file}.gz)
  endforeach()
  list(APPEND compressed ${documents_gz})
  add_custom_target(exile_docs ALL DEPENDS ${compressed})

  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  install(PROGRAMS ${dist_out}/exile DESTINATION ${EXILE_INSTALL_GAMESDIR})
  install(TARGETS exile RUNTIME DESTINATION ${EXILE_INSTALL_LIBEXECDIR})
  # A stripped install (`cmake --install --strip`) also drops the compilers' version notes, as
  # dh_strip does in the package.
  if(CMAKE_OBJCOPY)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${EXILE_INSTALL_LIBEXECDIR}/exile\")
    endif()")
  endif()
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data DESTINATION ${EXILE_INSTALL_DATADIR})
  install(FILES ${dist_out}/exile.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  install(FILES ${dist_out}/README.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${documents_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
  if(EXILE_INSTALL_PACKAGE_FILES)
    install(FILES ${debian}/copyright ${dist_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
    install(FILES ${debian}/exile.lintian-overrides
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME exile)
  endif()

  # The desktop's menu entry (a game in a terminal), its icon in every size of the hicolor theme
  # (dist/icons, drawn by tools/icon) and what software centres show. The metainfo's release is
  # this version on the date of the changelog's newest entry.
  file(STRINGS ${debian}/changelog signature REGEX "^ -- " LIMIT_COUNT 1)
  if(NOT signature MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
    message(FATAL_ERROR "debian/changelog: no date in its newest entry's signature line")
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
endif()
