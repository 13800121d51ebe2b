# Installing exile as a game of the system, and its Debian package: `cmake --install build
# --prefix DIR` lays out DIR/games/exile (the launcher), DIR/lib/games/exile/exile (the game)
# and DIR/share/games/exile/data; `cmake --build build --target package` writes
# build/exile_<version>_amd64.deb with the same layout under /usr.
# Linux only: the Windows build has no launcher and is packaged in a branch of its own.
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

  # Debian keeps manual pages and changelogs compressed, without a time stamp in the gzip header.
  set(compressed)
  foreach(file exile.6 changelog)
    add_custom_command(OUTPUT ${dist_out}/${file}.gz
      COMMAND ${CMAKE_COMMAND} -E copy ${dist}/${file} ${dist_out}/${file}
      COMMAND gzip -9nf ${dist_out}/${file}
      DEPENDS ${dist}/${file} VERBATIM)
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
  install(FILES ${dist_out}/copyright ${dist_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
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
