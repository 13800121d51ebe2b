# The Windows package: `cmake --build --preset windows --target package` writes
# build/windows/exile-<version>-windows-x86_64.zip, a folder of the same name holding exile.exe,
# data/, a README.txt for players and the licences of the libraries inside exile.exe. Unpacked
# anywhere, the game starts from that folder.
# Windows only: the Linux build is packaged by cmake/packaging.cmake.
if(WIN32)
  install(TARGETS exile RUNTIME DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION data)
  if(EXILE_REAL_AUDIO)
    set(EXILE_README_MUSIC "The music is built into exile.exe: there is nothing to install. It plays through Windows'
default sound device; without one the game runs silent.")
    set(EXILE_README_LICENCES "Licences
--------
exile.exe holds the libraries libopenmpt and SDL2, which play its music; their licences are
in the licenses folder.
")
  else()
    set(EXILE_README_MUSIC "This build of exile plays no music.")
    set(EXILE_README_LICENCES "")
  endif()
  # Written for Notepad and the console: Windows line ends.
  set(readme_source ${PROJECT_SOURCE_DIR}/dist/README-windows.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme_source})
  file(READ ${readme_source} readme)
  string(CONFIGURE "${readme}" readme @ONLY)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/README.txt CONTENT "${readme}" NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  if(EXILE_REAL_AUDIO)
    install(DIRECTORY ${EXILE_THIRD_PARTY_PREFIX}/share/exile-licenses/ DESTINATION licenses)
  endif()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME exile)
  set(CPACK_PACKAGE_VENDOR "exile developers")
  set(CPACK_PACKAGE_FILE_NAME exile-${PROJECT_VERSION}-windows-x86_64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endif()
