# The Windows package: a zip of one folder holding exile.exe and all it needs (Windows only).
#
# `cmake --build --preset windows --target package` writes
# build/windows/exile-<version>-windows-x86_64.zip, a folder of the same name holding exile.exe,
# data/, a README.txt for players, the game's LICENSE.txt and the licences of everything else
# inside exile.exe. Unpacked anywhere, the game starts from that folder. The Linux build is
# packaged by cmake/packaging.cmake.
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_text.cmake)
  install(TARGETS exile RUNTIME DESTINATION .)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION data)
  if(EXILE_REAL_AUDIO)
    set(EXILE_README_MUSIC "The music is built into exile.exe: there is nothing to install. It plays through Windows'
default sound device; without one the game runs silent.")
    set(EXILE_README_LICENCES " - licenses/libopenmpt.txt: libopenmpt, which plays the songs
 - licenses/SDL2.txt: SDL2, which sends them to the sound card
")
  else()
    set(EXILE_README_MUSIC "This build of exile plays no music.")
    set(EXILE_README_LICENCES "")
  endif()
  string(APPEND EXILE_README_LICENCES
" - licenses/mingw-w64.txt: mingw-w64's runtime for Windows programs, with its thread
   library winpthreads
 - licenses/GCC-runtime.txt: GCC's runtime libraries, the C++ library among them, and the
   exception in their licence that lets a program compiled with GCC hold them")
  # Written for Notepad and the console: Windows line ends.
  set(readme_source ${PROJECT_SOURCE_DIR}/dist/README-windows.txt)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readme_source})
  file(READ ${readme_source} readme)
  string(CONFIGURE "${readme}" readme @ONLY)
  exile_windows_text(${PROJECT_BINARY_DIR}/README.txt "${readme}")
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)

  # The notices of everything in exile.exe, each taken from where its code comes from, with
  # Windows line ends: the game's LICENSE; libopenmpt's and SDL2's from their sources
  # (cmake/third_party.cmake); the runtime's from the copyright files of the
  # cross compiler's Debian packages, which are installed with it.
  set(EXILE_MINGW_COPYRIGHT /usr/share/doc/mingw-w64-x86-64-dev/copyright CACHE FILEPATH
      "Debian's copyright file of mingw-w64's runtime and winpthreads")
  set(EXILE_GCC_COPYRIGHT /usr/share/doc/gcc-mingw-w64-base/copyright CACHE FILEPATH
      "Debian's copyright file of the mingw-w64 GCC, which names its runtime library exception")
  set(notices ${PROJECT_BINARY_DIR}/notices)
  function(exile_read_notice variable file)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "exile: ${file} is missing, and the Windows zip must carry its text "
                          "(the runtime's come with the cross compiler's Debian packages, which "
                          "tools/setup test installs)")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    file(READ ${file} text)
    set(${variable} "${text}" PARENT_SCOPE)
  endfunction()
  # The part of `text` from the line that starts with `first` to the end of the line that
  # holds `last`; when `last` is empty, to the end of the list (lines " - ...") that follows.
  function(exile_cut_notice variable text first last)
    string(FIND "${text}" "\n${first}" from)
    if(from LESS 0)
      message(FATAL_ERROR "exile: no \"${first}\" in ${EXILE_GCC_COPYRIGHT}")
    endif()
    math(EXPR from "${from} + 1")
    string(SUBSTRING "${text}" ${from} -1 text)
    if(last STREQUAL "")
      string(FIND "${text}" "\n - " to)
      if(to GREATER_EQUAL 0)
        string(SUBSTRING "${text}" ${to} -1 rest)
        string(FIND "${rest}" "\n\n" end)
        math(EXPR to "${to} + ${end}")
        if(end LESS 0)
          set(to -1)
        endif()
      endif()
    else()
      string(FIND "${text}" "${last}\n" to)
      string(LENGTH "${last}" length)
      if(to GREATER_EQUAL 0)
        math(EXPR to "${to} + ${length}")
      endif()
    endif()
    if(to LESS 0)
      message(FATAL_ERROR "exile: the part from \"${first}\" of ${EXILE_GCC_COPYRIGHT} has no end")
    endif()
    string(SUBSTRING "${text}" 0 ${to} text)
    set(${variable} "${text}\n" PARENT_SCOPE)
  endfunction()

  exile_read_notice(licence ${PROJECT_SOURCE_DIR}/LICENSE)
  exile_windows_text(${notices}/LICENSE.txt "${licence}")
  exile_read_notice(mingw ${EXILE_MINGW_COPYRIGHT})
  exile_windows_text(${notices}/licenses/mingw-w64.txt "${mingw}")
  exile_read_notice(gcc ${EXILE_GCC_COPYRIGHT})
  exile_cut_notice(libraries "${gcc}" "The following runtime libraries are licensed" "")
  exile_cut_notice(exception "${gcc}" "GCC RUNTIME LIBRARY EXCEPTION"
                   "requirements of the license of GCC.")
  exile_windows_text(${notices}/licenses/GCC-runtime.txt
"GCC's runtime libraries in exile.exe
====================================

exile.exe is compiled by GCC, the cross compiler of mingw-w64, which puts parts of its own
runtime libraries into it: libstdc++ (the C++ library), libgcc and libssp (the stack
protector's). These are licensed under the GNU General Public License, version 3 or later,
with the GCC Runtime Library Exception, version 3.1, which allows a program compiled with
GCC to hold them and to be passed on under the terms of its own licence: for exile, the MIT
licence in LICENSE.txt. Which libraries are licensed so, and the exception itself, as
Debian's copyright file of the compiler (${EXILE_GCC_COPYRIGHT}) gives them:

${libraries}
${exception}")
  install(FILES ${notices}/LICENSE.txt DESTINATION .)
  install(DIRECTORY ${notices}/licenses/ DESTINATION licenses)
  if(EXILE_REAL_AUDIO)
    install(DIRECTORY ${EXILE_THIRD_PARTY_LICENSES}/ DESTINATION licenses)
  endif()

  # The zip is ours rather than CPack's, whose entries follow the file system's listing order and
  # carry the builder's time zone, uid and gid: cmake/windows_zip.cmake installs the build into
  # a folder of the zip's name (stripped) and cmake/write_zip.py packs it, sorted, in UTC, with
  # set modes and no owner.
  find_program(EXILE_PYTHON NAMES python3 REQUIRED)
  # A build folder that CPack once packed keeps CPack's configuration, and CMake reserves the
  # name "package" wherever it finds one.
  file(REMOVE ${PROJECT_BINARY_DIR}/CPackConfig.cmake ${PROJECT_BINARY_DIR}/CPackSourceConfig.cmake)
  add_custom_target(package
    COMMAND ${CMAKE_COMMAND} -DBUILD=${PROJECT_BINARY_DIR} -DNAME=exile-${PROJECT_VERSION}-windows-x86_64
            -DPYTHON=${EXILE_PYTHON} -P ${PROJECT_SOURCE_DIR}/cmake/windows_zip.cmake
    COMMENT "The Windows zip"
    VERBATIM)
  add_dependencies(package exile)
endif()
