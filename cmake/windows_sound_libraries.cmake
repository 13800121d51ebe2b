# libopenmpt and SDL2 for the Windows cross build, which Debian does not package for mingw-w64:
# Debian's sources of the versions the Linux build uses, cross-built as static libraries into
# build/windows/third-party/prefix while the build is configured, once per version and recipe.
#
# They are built here, at configure time, rather than by ExternalProject at build time: the
# engine is chosen and linked from the libraries' own pkg-config files (sound/CMakeLists.txt),
# and those exist only once the libraries are installed. A later configure finds the stamp of
# each library in the prefix and reuses it until its version or recipe changes.
include(${CMAKE_CURRENT_LIST_DIR}/debian_source.cmake)

set(EXILE_THIRD_PARTY_PREFIX ${CMAKE_BINARY_DIR}/third-party/prefix CACHE INTERNAL
    "Where the libraries for Windows are installed")
set(exile_third_party_build ${CMAKE_BINARY_DIR}/third-party/build)

# Built for size, without debug information (autotools would add -g, which made a 100 MB exe).
set(exile_third_party_cflags "-O2")
# Their sources lie in the build folder, whose path they would record (__FILE__): it is mapped
# away as in the game (reproducible.cmake). Only the fact goes into the recipe's hash, so that
# every checkout has the same recipe.
set(exile_third_party_cflags_mapped "${exile_third_party_cflags} ${EXILE_PATH_MAP_CFLAGS}")

# CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the jobs as it does for `cmake --build`.
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  set(exile_third_party_jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
  cmake_host_system_information(RESULT exile_third_party_jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
find_program(EXILE_MAKE NAMES make gmake REQUIRED)

# Runs one step of a library's build with its output in `log`; stops the configure step with the
# end of that log when the step fails.
function(exile_third_party_step name log)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${log} ERROR_FILE ${log}.err RESULT_VARIABLE result)
  file(READ ${log}.err errors)
  file(APPEND ${log} "${errors}")
  file(REMOVE ${log}.err)
  if(NOT result EQUAL 0)
    string(LENGTH "${errors}" length)
    if(length GREATER 3000)
      math(EXPR from "${length} - 3000")
      string(SUBSTRING "${errors}" ${from} -1 errors)
    endif()
    message(FATAL_ERROR "Building ${name} for Windows failed (${result}); the whole log is ${log}:\n"
                        "${errors}\n"
                        "A build without music can be made on purpose with -DEXILE_SILENT_AUDIO=ON.")
  endif()
endfunction()

# The prefix holds static libraries only, so whatever a program must link (the libraries' own
# "private" dependencies too) goes into Libs. SDL's file also asks for a Windows GUI program
# that starts in SDL's own main (-Dmain=SDL_main, -lSDL2main, -mwindows): exile is a console
# program with a main of its own, so that goes, and SDL_MAIN_HANDLED says so to SDL's headers.
function(exile_static_pc_file file)
  file(READ ${file} pc)
  string(REGEX MATCH "\nLibs.private:([^\n]*)" private "${pc}")
  set(private "${CMAKE_MATCH_1}")
  string(REGEX REPLACE "\nLibs.private:[^\n]*" "" pc "${pc}")
  string(REGEX REPLACE "\n(Libs:[^\n]*)" "\n\\1 ${private}" pc "${pc}")
  string(REGEX REPLACE "[ \t]+(-lmingw32|-mwindows|-lSDL2main|-Dmain=SDL_main)" "" pc "${pc}")
  string(REGEX REPLACE "(\nCflags:[^\n]*/SDL2)" "\\1 -DSDL_MAIN_HANDLED" pc "${pc}")
  string(REGEX REPLACE "-lSDL2( -lSDL2)+" "-lSDL2" pc "${pc}")
  file(WRITE ${file} "${pc}")
endfunction()

# exile.exe holds the library, so the Windows package carries its licence: a copy with the
# line ends of Windows in share/exile-licenses of the prefix, made at every configure.
function(exile_licence_for_windows file name)
  file(READ ${file} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${EXILE_THIRD_PARTY_PREFIX}/share/exile-licenses/${name}.txt "${text}")
endfunction()

# exile_third_party_library(<name> SOURCE <source package> BINARY <binary package>
#                           FALLBACK <version> PC_FILE <its .pc> LICENSE_FILE <in its sources>
#                           RECIPE <words>...)
# Fetches the sources, and unless the prefix already holds this version built by this recipe,
# builds and installs them. The recipe's words name the build (autotools or cmake) and its options.
function(exile_third_party_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE;BINARY;FALLBACK;PC_FILE;LICENSE_FILE" "RECIPE")
  exile_debian_source(tree SOURCE ${arg_SOURCE} BINARY ${arg_BINARY} FALLBACK ${arg_FALLBACK})
  exile_licence_for_windows(${tree}/${arg_LICENSE_FILE} ${name})
  set(stamp_file ${EXILE_THIRD_PARTY_PREFIX}/share/exile-built/${name})
  string(SHA256 recipe_hash
         "${CMAKE_CXX_COMPILER} ${exile_third_party_cflags} paths-mapped ${arg_RECIPE}")
  set(stamp "${tree_VERSION} ${recipe_hash}")
  if(EXISTS ${stamp_file})
    file(READ ${stamp_file} built)
    if(built STREQUAL stamp AND EXISTS ${EXILE_THIRD_PARTY_PREFIX}/lib/pkgconfig/${arg_PC_FILE})
      message(STATUS "exile: ${name} ${tree_VERSION} for Windows: built already")
      return()
    endif()
  endif()

  message(STATUS "exile: building ${name} ${tree_VERSION} for Windows (once; a few minutes)")
  set(build ${exile_third_party_build}/${name})
  set(log ${exile_third_party_build}/${name})
  file(REMOVE_RECURSE ${build})
  file(MAKE_DIRECTORY ${build})
  list(POP_FRONT arg_RECIPE kind)
  if(kind STREQUAL "autotools")
    exile_third_party_step(${name} ${log}-configure.log ${CMAKE_COMMAND} -E chdir ${build}
      ${CMAKE_COMMAND} -E env CC=${CMAKE_C_COMPILER} CXX=${CMAKE_CXX_COMPILER}
                              CFLAGS=${exile_third_party_cflags_mapped}
                              CXXFLAGS=${exile_third_party_cflags_mapped}
      ${tree}/configure --host=x86_64-w64-mingw32 --prefix=${EXILE_THIRD_PARTY_PREFIX}
                        --disable-shared --enable-static --disable-dependency-tracking ${arg_RECIPE})
    exile_third_party_step(${name} ${log}-build.log ${EXILE_MAKE} -C ${build} -j${exile_third_party_jobs})
    exile_third_party_step(${name} ${log}-install.log ${EXILE_MAKE} -C ${build} install)
  elseif(kind STREQUAL "cmake")
    exile_third_party_step(${name} ${log}-configure.log ${CMAKE_COMMAND} -S ${tree} -B ${build}
      -G ${CMAKE_GENERATOR} --toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=${exile_third_party_cflags_mapped}
      -DCMAKE_INSTALL_PREFIX=${EXILE_THIRD_PARTY_PREFIX} ${arg_RECIPE})
    exile_third_party_step(${name} ${log}-build.log ${CMAKE_COMMAND} --build ${build}
                           --parallel ${exile_third_party_jobs})
    exile_third_party_step(${name} ${log}-install.log ${CMAKE_COMMAND} --install ${build})
  else()
    message(FATAL_ERROR "exile_third_party_library: no recipe kind ${kind}")
  endif()
  exile_static_pc_file(${EXILE_THIRD_PARTY_PREFIX}/lib/pkgconfig/${arg_PC_FILE})
  # The build folder is only needed again for another version: its gigabyte of objects goes.
  file(REMOVE_RECURSE ${build})
  file(WRITE ${stamp_file} "${stamp}")
endfunction()

# libopenmpt plays XM and S3M without any of its optional libraries.
exile_third_party_library(libopenmpt SOURCE libopenmpt BINARY libopenmpt-dev FALLBACK 0.6.9-1
  PC_FILE libopenmpt.pc LICENSE_FILE LICENSE
  RECIPE autotools --without-zlib --without-mpg123 --without-ogg --without-vorbis
         --without-vorbisfile --without-portaudio --without-portaudiocpp --without-pulseaudio
         --without-sndfile --without-flac --without-sdl2 --disable-openmpt123
         --disable-examples --disable-tests --disable-doxygen-doc)
# SDL2 with its audio only: the game plays music and nothing else of SDL's. Left in are what
# the audio needs (threads, timers, atomics, events, which SDL starts with its audio, CPU
# detection for its conversions, loading DLLs, files for the disk driver) and Windows' sound
# drivers (WASAPI, DirectSound, winmm) with the disk and dummy drivers that the tests and
# benchmarks play into; no windows, rendering, joysticks, haptics, HID devices, sensors, power,
# locale or file-system queries. The few video functions that SDL's table of functions still
# names come with exile.exe (sdl_without_video.c, see windows_exe.cmake).
exile_third_party_library(SDL2 SOURCE libsdl2 BINARY libsdl2-dev FALLBACK 2.26.5+dfsg-1
  PC_FILE sdl2.pc LICENSE_FILE LICENSE.txt
  RECIPE cmake -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
         -DSDL_AUDIO=ON -DSDL_WASAPI=ON -DSDL_DIRECTX=ON -DSDL_DISKAUDIO=ON -DSDL_DUMMYAUDIO=ON
         -DSDL_EVENTS=ON -DSDL_VIDEO=OFF -DSDL_RENDER=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF
         -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF
         -DSDL_FILESYSTEM=OFF -DSDL_XINPUT=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF
         -DSDL_VULKAN=OFF -DSDL_RENDER_D3D=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF)

# pkg-config and CMake's find_library look in the prefix before the target's own root.
set(ENV{PKG_CONFIG_LIBDIR} "${EXILE_THIRD_PARTY_PREFIX}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR}")
list(PREPEND CMAKE_FIND_ROOT_PATH ${EXILE_THIRD_PARTY_PREFIX})
