# The libraries that a target has no package of, built from Debian's source packages.
#
# They are of the versions that this machine's Linux build uses: libopenmpt and SDL2 for the
# Windows cross build, libopenmpt for the web page, and libopenmpt for the song fuzzer, with the
# fuzzer's own compilers and sanitizers, so that the decoder's own branches guide it.
#
# Each is built while the build is configured, once per version and recipe, into a folder of
# one cache that every build folder and checkout may share:
#
#   EXILE_THIRD_PARTY_DIR/sources/<source package>-<version>     Debian's sources, patched
#   EXILE_THIRD_PARTY_DIR/<name>-<target>-<version>-<recipe>/    its prefix, logs and stamp
#
# <recipe> begins the hash of all that makes the build (compilers, flags, options); the stamp
# holds the version and the whole hash. A later configure, of this build or of another, finds
# the stamp and reuses the folder; a new version or recipe builds a folder of its own. They are
# built at configure time rather than by ExternalProject because the Windows engine is found
# and linked through the libraries' own pkg-config files, which exist only once installed.
#
# Nothing the libraries record depends on where the cache lies: their paths are written as
# "third-party" (MAP_PATHS), and their time stamps are those of Debian's changelog. A build
# that reuses another checkout's cache so makes the same bytes as one that built its own.

get_filename_component(exile_third_party_default ${CMAKE_CURRENT_LIST_DIR}/../build/third-party ABSOLUTE)
if(DEFINED ENV{EXILE_THIRD_PARTY_DIR})
  set(exile_third_party_default $ENV{EXILE_THIRD_PARTY_DIR})
endif()
set(EXILE_THIRD_PARTY_DIR ${exile_third_party_default} CACHE PATH
    "Where libopenmpt and SDL2 are built from Debian's sources, shared by the build folders (environment: EXILE_THIRD_PARTY_DIR)")

# CMAKE_BUILD_PARALLEL_LEVEL, when set, limits the jobs as it does for `cmake --build`.
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  set(exile_third_party_jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
  cmake_host_system_information(RESULT exile_third_party_jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
find_program(EXILE_MAKE NAMES make gmake REQUIRED)

# exile_third_party_source(<var> SOURCE <source package> BINARY <binary package>
#                          FALLBACK <version> [OPTIONAL])
# Debian's sources of the version of the binary package installed here (or FALLBACK), fetched
# and unpacked by tools/debian-source once per version. Sets <var> to the unpacked folder and
# <var>_VERSION to the version. Where they cannot be had, stops the configure step with the
# reason, or with OPTIONAL warns and leaves <var> empty.
function(exile_third_party_source var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OPTIONAL" "SOURCE;BINARY;FALLBACK" "")
  # One line for each architecture it is installed for (libopenmpt-dev:amd64 beside :arm64),
  # all of one version: Debian installs a library's copies for several architectures only alike.
  execute_process(COMMAND dpkg-query -W -f=\${Version}\n ${arg_BINARY}
                  OUTPUT_VARIABLE version RESULT_VARIABLE queried ERROR_QUIET)
  string(REGEX REPLACE "\n.*" "" version "${version}")
  if(NOT queried EQUAL 0 OR version STREQUAL "")
    set(version ${arg_FALLBACK})
  endif()
  set(sources ${EXILE_THIRD_PARTY_DIR}/sources)
  file(MAKE_DIRECTORY ${sources})
  # Two builds configured at once share apt's lists there: one fetches at a time.
  file(LOCK ${sources}/.lock GUARD FUNCTION TIMEOUT 1800)
  execute_process(COMMAND ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/debian-source
                          ${arg_SOURCE} ${version} ${sources}
                  OUTPUT_VARIABLE tree ERROR_VARIABLE why RESULT_VARIABLE fetched
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${var}_VERSION ${version} PARENT_SCOPE)
  if(fetched EQUAL 0)
    set(${var} ${tree} PARENT_SCOPE)
    return()
  endif()
  # Indented, the tool's lines (apt's among them) are shown as they are, not rewrapped.
  string(STRIP "${why}" why)
  string(REPLACE "\n" "\n  " why "  ${why}")
  set(${var} "" PARENT_SCOPE)
  if(arg_OPTIONAL)
    message(WARNING "Debian's sources of ${arg_SOURCE} ${version} could not be fetched:\n${why}")
  else()
    message(FATAL_ERROR "Debian's sources of ${arg_SOURCE} ${version} could not be fetched:\n${why}\n"
                        "A build without music can be made on purpose with -DEXILE_SILENT_AUDIO=ON.")
  endif()
endfunction()

# Runs one step of a library's build with its output in `log`; stops the configure step with the
# end of that log when the step fails.
function(exile_third_party_step what log)
  execute_process(COMMAND ${ARGN} OUTPUT_FILE ${log} ERROR_FILE ${log} RESULT_VARIABLE result)
  if(result EQUAL 0)
    return()
  endif()
  file(READ ${log} text)
  string(LENGTH "${text}" length)
  if(length GREATER 3000)
    math(EXPR from "${length} - 3000")
    string(SUBSTRING "${text}" ${from} -1 text)
  endif()
  message(FATAL_ERROR "Building ${what} failed (${result}); the whole log is ${log}:\n"
                      "${text}\n"
                      "A build without music can be made on purpose with -DEXILE_SILENT_AUDIO=ON.")
endfunction()

# Writes a copy of libopenmpt's soundlib/Sndfile.cpp whose table of module loaders holds only the
# given formats (libopenmpt's names), so that the linker leaves the other loaders out. The build
# compiles the copy in its build folder in place of the original, and finds the headers beside
# the original through -idirafter, searched only where nothing else is found.
function(exile_libopenmpt_formats source copy)
  file(READ ${source} text)
  string(REGEX MATCHALL "\n[ \t]*MPT_DECLARE_FORMAT\\([A-Za-z0-9_]+\\)," rows "${text}")
  set(kept 0)
  foreach(row IN LISTS rows)
    string(REGEX REPLACE ".*\\(([A-Za-z0-9_]+)\\).*" "\\1" format "${row}")
    if(format IN_LIST ARGN)
      math(EXPR kept "${kept} + 1")
    else()
      string(REPLACE "${row}" "" text "${text}")
    endif()
  endforeach()
  list(LENGTH ARGN wanted)
  if(NOT kept EQUAL wanted)
    message(FATAL_ERROR "${source}: the table of loaders has ${kept} of the formats ${ARGN}")
  endif()
  get_filename_component(folder ${copy} DIRECTORY)
  file(MAKE_DIRECTORY ${folder})
  file(WRITE ${copy} "${text}")
endfunction()

# A static library's pkg-config file made whole for a program that links it: whatever it must
# link (the library's own "private" dependencies too) goes into Libs. SDL's file also asks for a
# Windows GUI program that starts in SDL's own main (-Dmain=SDL_main, -lSDL2main, -mwindows):
# exile is a console program with a main of its own, so that goes, and SDL_MAIN_HANDLED says so
# to SDL's headers.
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

# exile_third_party(<name> FOR <target> BUILD autotools|cmake
#   {SOURCE <source package> BINARY <binary package> FALLBACK <version> | TREE <dir> VERSION <v>}
#   [HOST <triple>] [WRAPPER <command>...] [ENV <var=value>...]
#   [CFLAGS <flags>] [CXXFLAGS <flags>] [LDFLAGS <flags>] [MAP_PATHS] [FORMATS <format>...]
#   [STATIC_PC] [OPTIONAL] PC_FILE <its .pc> [OPTIONS <option>...])
# Fetches the sources (or takes the TREE given) and, unless the cache holds this version built
# by this recipe, builds and installs them. OPTIONS are the configure script's or CMake's
# options, <SOURCE_DIR> standing for the sources' folder; WRAPPER runs the configure script
# (emconfigure); MAP_PATHS writes the cache's paths as "third-party" wherever a compiler would
# record them; FORMATS keeps only those loaders of libopenmpt; STATIC_PC makes the pkg-config
# file whole for static linking. Sets <name>_PREFIX, <name>_SOURCE_DIR and <name>_VERSION,
# <name>_FOUND (false only with OPTIONAL when the sources cannot be had), puts the prefix in
# front of pkg-config's search and, for a cross build, of CMAKE_FIND_ROOT_PATH.
function(exile_third_party name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "MAP_PATHS;STATIC_PC;OPTIONAL"
    "FOR;BUILD;SOURCE;BINARY;FALLBACK;TREE;VERSION;HOST;CFLAGS;CXXFLAGS;LDFLAGS;PC_FILE"
    "WRAPPER;ENV;FORMATS;OPTIONS")
  set(${name}_FOUND FALSE PARENT_SCOPE)
  if(arg_TREE)
    set(tree ${arg_TREE})
    set(tree_VERSION ${arg_VERSION})
  else()
    set(optional)
    if(arg_OPTIONAL)
      set(optional OPTIONAL)
    endif()
    exile_third_party_source(tree SOURCE ${arg_SOURCE} BINARY ${arg_BINARY}
                             FALLBACK ${arg_FALLBACK} ${optional})
    if(tree STREQUAL "")
      return()
    endif()
  endif()

  # The recipe: all that makes the build, without a path of this checkout or of the cache, so
  # that every checkout on this machine has the same.
  set(recipe "${arg_BUILD} host=${arg_HOST} wrapper=${arg_WRAPPER} env=${arg_ENV}"
             "C=${CMAKE_C_COMPILER} ${CMAKE_C_COMPILER_VERSION}"
             "CXX=${CMAKE_CXX_COMPILER} ${CMAKE_CXX_COMPILER_VERSION}"
             "CFLAGS=${arg_CFLAGS}" "CXXFLAGS=${arg_CXXFLAGS}" "LDFLAGS=${arg_LDFLAGS}"
             "paths-mapped=${arg_MAP_PATHS} formats=${arg_FORMATS} static-pc=${arg_STATIC_PC}"
             "options=${arg_OPTIONS}")
  if(arg_BUILD STREQUAL "cmake" AND CMAKE_TOOLCHAIN_FILE)
    file(SHA256 ${CMAKE_TOOLCHAIN_FILE} toolchain)
    list(APPEND recipe "toolchain=${toolchain}")
  endif()
  list(JOIN recipe "\n" recipe)
  string(SHA256 recipe_hash "${recipe}")
  string(SUBSTRING ${recipe_hash} 0 12 short)
  string(REPLACE ":" "_" version_name "${tree_VERSION}")  # an epoch's colon
  set(folder ${EXILE_THIRD_PARTY_DIR}/${name}-${arg_FOR}-${version_name}-${short})
  set(prefix ${folder}/prefix)
  set(stamp_file ${folder}/stamp)
  set(stamp "${tree_VERSION} ${recipe_hash}\n${recipe}\n")
  set(what "${name} ${tree_VERSION} for ${arg_FOR}")

  set(${name}_PREFIX ${prefix} PARENT_SCOPE)
  set(${name}_SOURCE_DIR ${tree} PARENT_SCOPE)
  set(${name}_VERSION ${tree_VERSION} PARENT_SCOPE)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig:$ENV{PKG_CONFIG_PATH}")
  if(CMAKE_CROSSCOMPILING)
    set(CMAKE_FIND_ROOT_PATH ${prefix} ${CMAKE_FIND_ROOT_PATH} PARENT_SCOPE)
  endif()
  set(map)
  if(arg_MAP_PATHS)
    set(map "-ffile-prefix-map=${EXILE_THIRD_PARTY_DIR}=third-party")
    # The headers too, wherever this directory's targets record them.
    add_compile_options(${map})
  endif()

  # Another build may be building the same folder at this moment: one at a time, then the
  # second finds the stamp.
  file(MAKE_DIRECTORY ${folder})
  file(LOCK ${folder}/.lock GUARD FUNCTION TIMEOUT 3600)
  set(${name}_FOUND TRUE PARENT_SCOPE)
  if(EXISTS ${stamp_file} AND EXISTS ${prefix}/lib/pkgconfig/${arg_PC_FILE})
    file(READ ${stamp_file} built)
    if(built STREQUAL stamp)
      message(STATUS "exile: ${what}: built already (${folder})")
      return()
    endif()
  endif()

  message(STATUS "exile: building ${what} (once; a few minutes) in ${folder}")
  set(build ${folder}/build)
  set(logs ${folder}/logs)
  file(REMOVE_RECURSE ${build} ${prefix} ${logs} ${stamp_file})
  file(MAKE_DIRECTORY ${build} ${logs})
  string(REPLACE "<SOURCE_DIR>" "${tree}" options "${arg_OPTIONS}")
  # Debian's own build of the package stamps it with the time of its changelog's last entry;
  # so does this one, whatever time the game's build gives its own archives.
  set(epoch --unset=SOURCE_DATE_EPOCH)
  if(EXISTS ${tree}/debian/changelog)
    execute_process(COMMAND dpkg-parsechangelog -l ${tree}/debian/changelog -STimestamp
                    OUTPUT_VARIABLE timestamp OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE parsed ERROR_QUIET)
    if(parsed EQUAL 0 AND timestamp MATCHES "^[0-9]+$")
      set(epoch SOURCE_DATE_EPOCH=${timestamp})
    endif()
  endif()
  set(env ${CMAKE_COMMAND} -E env ${epoch} ${arg_ENV})
  set(cflags "${arg_CFLAGS} ${map}")
  set(cxxflags "${arg_CXXFLAGS} ${map}")

  if(arg_BUILD STREQUAL "autotools")
    set(host)
    if(arg_HOST)
      set(host --host=${arg_HOST})
    endif()
    exile_third_party_step(${what} ${logs}/configure.log ${CMAKE_COMMAND} -E chdir ${build}
      ${env} CC=${CMAKE_C_COMPILER} CXX=${CMAKE_CXX_COMPILER}
             CFLAGS=${cflags} CXXFLAGS=${cxxflags} LDFLAGS=${arg_LDFLAGS}
      ${arg_WRAPPER} ${tree}/configure ${host} --prefix=${prefix} ${options})
    if(arg_FORMATS)
      exile_libopenmpt_formats(${tree}/soundlib/Sndfile.cpp ${build}/soundlib/Sndfile.cpp ${arg_FORMATS})
    endif()
    exile_third_party_step(${what} ${logs}/build.log ${env}
                           ${EXILE_MAKE} -C ${build} -j${exile_third_party_jobs})
    exile_third_party_step(${what} ${logs}/install.log ${env} ${EXILE_MAKE} -C ${build} install)
  elseif(arg_BUILD STREQUAL "cmake")
    if(CMAKE_TOOLCHAIN_FILE)
      set(compilers --toolchain ${CMAKE_TOOLCHAIN_FILE})
    else()
      set(compilers -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER})
    endif()
    exile_third_party_step(${what} ${logs}/configure.log ${env} ${CMAKE_COMMAND}
      -S ${tree} -B ${build} -G ${CMAKE_GENERATOR} ${compilers} -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_C_FLAGS_RELEASE=${cflags} -DCMAKE_CXX_FLAGS_RELEASE=${cxxflags}
      -DCMAKE_SHARED_LINKER_FLAGS=${arg_LDFLAGS} -DCMAKE_INSTALL_PREFIX=${prefix} ${options})
    exile_third_party_step(${what} ${logs}/build.log ${env} ${CMAKE_COMMAND} --build ${build}
                           --parallel ${exile_third_party_jobs})
    exile_third_party_step(${what} ${logs}/install.log ${env} ${CMAKE_COMMAND} --install ${build})
  else()
    message(FATAL_ERROR "exile_third_party: ${name}: no build of the kind \"${arg_BUILD}\"")
  endif()
  if(NOT EXISTS ${prefix}/lib/pkgconfig/${arg_PC_FILE})
    message(FATAL_ERROR "Building ${what} installed no ${prefix}/lib/pkgconfig/${arg_PC_FILE}")
  endif()
  if(arg_STATIC_PC)
    exile_static_pc_file(${prefix}/lib/pkgconfig/${arg_PC_FILE})
  endif()
  # The build folder is only needed again for another recipe: its gigabyte of objects goes.
  file(REMOVE_RECURSE ${build})
  file(WRITE ${stamp_file} "${stamp}")
endfunction()

# The comment of a source file that holds the first copyright line of someone other than
# `owner`: the notice that a part of a library carries of its own, as its text (without the
# comment's marks).
function(exile_notice_of_another variable file owner)
  file(READ ${file} text)
  set(rest "${text}")
  set(skipped 0)
  while(TRUE)
    string(REGEX MATCH "[^\n]*Copyright[^\n]*[0-9][0-9][0-9][0-9][^\n]*" line "${rest}")
    if(line STREQUAL "")
      message(FATAL_ERROR "exile: ${file} has no copyright line of anyone but ${owner}")
    endif()
    string(FIND "${rest}" "${line}" at)
    if(NOT line MATCHES "${owner}")
      break()
    endif()
    string(LENGTH "${line}" length)
    math(EXPR next "${at} + ${length}")
    math(EXPR skipped "${skipped} + ${next}")
    string(SUBSTRING "${rest}" ${next} -1 rest)
  endwhile()
  string(LENGTH "${line}" length)
  math(EXPR at "${skipped} + ${at} + ${length}")  # the comment may open on the line itself
  string(SUBSTRING "${text}" 0 ${at} before)
  string(FIND "${before}" "/*" open REVERSE)
  string(SUBSTRING "${text}" ${open} -1 comment)
  string(FIND "${comment}" "*/" close)
  if(open LESS 0 OR close LESS 0)
    message(FATAL_ERROR "exile: the copyright line of ${file} is in no comment")
  endif()
  math(EXPR length "${close} - 2")
  string(SUBSTRING "${comment}" 2 ${length} comment)
  string(REGEX REPLACE "\n[ \t]*\\*[ ]?" "\n" comment "${comment}")
  string(STRIP "${comment}" comment)
  set(${variable} "${comment}" PARENT_SCOPE)
endfunction()

# pkg-config's answers are kept in the cache of a build folder and asked again only when the
# modules asked for change, not when a new version or recipe of a library puts them elsewhere:
# a build configured before would go on linking the library of the old recipe. When the
# library that pkg-config finds as <module> (its prefix in pkg_check_modules) lies in another
# folder than at the last configure, its answers are forgotten (with the paths of its imported
# target's libraries, which find_library keeps too), and asked again.
function(exile_pkg_config_anew module prefix)
  if(NOT "${EXILE_PKG_CONFIG_PREFIX_${module}}" STREQUAL "${prefix}")
    unset(__pkg_config_checked_${module} CACHE)
    get_property(cached GLOBAL PROPERTY CACHE_VARIABLES)
    list(FILTER cached INCLUDE REGEX "^pkgcfg_lib_${module}_")
    foreach(variable IN LISTS cached)
      unset(${variable} CACHE)
    endforeach()
    set(EXILE_PKG_CONFIG_PREFIX_${module} ${prefix} CACHE INTERNAL
        "The prefix of the library that pkg-config found as ${module}")
  endif()
endfunction()

# The sound libraries of one target: windows, web or fuzz.
#   windows: static libopenmpt and SDL2 for the cross compiler, found by pkg-config after this;
#            their licences, with Windows' line ends, in the folder EXILE_THIRD_PARTY_LICENSES
#            for the zip;
#   web:     a static libopenmpt for WebAssembly, the imported library exile_web_openmpt, whose
#            property EXILE_LICENSE_FILE names its licence for the site;
#   fuzz:    a shared libopenmpt built with this build's compilers, flags and sanitizers, found
#            by pkg-config after this; the machine's own stands in where the sources cannot be
#            had, blind to the decoder's branches.
function(exile_sound_libraries target)
  # Only the library, of every format that it reads: no player, examples, tests or manual.
  set(openmpt_only --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc)
  # None of the optional codecs and libraries: the game's songs are XM and S3M.
  set(openmpt_bare zlib mpg123 ogg vorbis vorbisfile portaudio portaudiocpp pulseaudio sndfile flac)
  list(TRANSFORM openmpt_bare PREPEND --without-)
  set(openmpt SOURCE libopenmpt BINARY libopenmpt-dev FALLBACK 0.6.9-1 PC_FILE libopenmpt.pc
              BUILD autotools)
  # Only the loaders of the game's formats, where the library goes out with the game: the other
  # loaders are most of its size. The copy of the table of loaders finds its headers beside the
  # original (exile_libopenmpt_formats).
  set(openmpt_game_formats FORMATS XM S3M)
  set(openmpt_formats_headers "CPPFLAGS=-idirafter <SOURCE_DIR>/soundlib")

  if(target STREQUAL "windows")
    # Built for size, without debug information (autotools would add -g, which made a 100 MB
    # exe), static, into exile.exe, and without the checks of assert(), whose messages name
    # the library's source files: its own checks (MPT_ASSERT) are off in a release already.
    exile_third_party(libopenmpt FOR windows ${openmpt} HOST x86_64-w64-mingw32
      CFLAGS "-O2 -DNDEBUG" CXXFLAGS "-O2 -DNDEBUG" MAP_PATHS STATIC_PC ${openmpt_game_formats}
      OPTIONS --disable-shared --enable-static --disable-dependency-tracking
              ${openmpt_bare} --without-sdl2 ${openmpt_only} ${openmpt_formats_headers})
    exile_pkg_config_anew(OPENMPT ${libopenmpt_PREFIX})
    # SDL2 with its audio only: the game plays music and nothing else of SDL's. Its options
    # leave out the Windows backends of the rest: no windows, rendering, joysticks, haptics,
    # HID devices, sensors, power, locale or file-system queries. Left in are what the audio
    # needs (threads, timers, atomics, CPU detection for its conversions, loading DLLs, files
    # for the disk driver, and events, without which SDL starts no audio) and Windows' sound
    # drivers (WASAPI, DirectSound, winmm) with the disk and dummy drivers that the tests and
    # benchmarks play into.
    #
    # SDL's CMake still compiles the code common to every platform (video, rendering, pixel
    # formats and blitters, joysticks, the events of keyboards and mice), and two things would
    # link it all into exile.exe: SDL's table of every function of its API (the dynamic API,
    # which lets an SDL2.dll put beside a program stand in for the SDL inside it), and objects
    # that are linked whole when one function of them is called. The table goes as SDL itself
    # leaves it out where it could load no library (DYNAPI_NEEDS_DLOPEN without dlopen): no
    # DLL of anyone's can take the sound's place then. Each function gets a section of its own
    # for the linker to drop when nothing calls it (--gc-sections, windows_exe.cmake); on
    # Windows that needs the functions without unwind tables, which would keep every one of
    # them: SDL's C neither throws nor passes exceptions, so only a debugger's stack traces
    # through SDL lose by it. What stays of the events is what SDL_events.c itself calls of
    # the keyboard, mouse, touch and video code (34 kB of SDL's 157 in exile.exe).
    exile_third_party(SDL2 FOR windows SOURCE libsdl2 BINARY libsdl2-dev FALLBACK 2.26.5+dfsg-1
      PC_FILE sdl2.pc BUILD cmake CXXFLAGS -O2 MAP_PATHS STATIC_PC
      CFLAGS "-O2 -DDYNAPI_NEEDS_DLOPEN -ffunction-sections -fdata-sections -fno-asynchronous-unwind-tables"
      OPTIONS -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON
        -DSDL_AUDIO=ON -DSDL_WASAPI=ON -DSDL_DIRECTX=ON -DSDL_DISKAUDIO=ON -DSDL_DUMMYAUDIO=ON
        -DSDL_EVENTS=ON -DSDL_VIDEO=OFF -DSDL_RENDER=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF
        -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF
        -DSDL_FILESYSTEM=OFF -DSDL_XINPUT=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF
        -DSDL_VULKAN=OFF -DSDL_RENDER_D3D=OFF -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF)
    exile_pkg_config_anew(SDL2 ${SDL2_PREFIX})
    # exile.exe holds both, so the zip carries their licences: copies with the line ends of
    # Windows, made at every configure. A few files of SDL's that exile.exe holds carry a
    # notice of someone else's beside SDL's own: those follow SDL's licence, as the files have
    # them. The Windows tests check against the link map that every file linked in has its
    # notices in the zip (tests/windows/linked_notices).
    #   src/stdlib/SDL_qsort.c   Gareth McCaughan's sort (SDL calls the C runtime's where there
    #                            is one, as here, but the file is one)
    set(licences ${CMAKE_BINARY_DIR}/third-party-licenses)
    set(sdl_parts src/stdlib/SDL_qsort.c)
    set(sdl_parts_notices "")
    foreach(part IN LISTS sdl_parts)
      exile_notice_of_another(notice ${SDL2_SOURCE_DIR}/${part} "Sam Lantinga")
      string(APPEND sdl_parts_notices "\n${part}\n\n${notice}\n")
    endforeach()
    set(libraries libopenmpt SDL2)
    set(files LICENSE LICENSE.txt)
    include(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows_text.cmake)
    # (The notices hold semicolons: text, never a list.)
    set(libopenmpt_more "")
    set(SDL2_more "\n\nParts of SDL2 in exile.exe with notices of their own\n${sdl_parts_notices}")
    foreach(library file IN ZIP_LISTS libraries files)
      file(READ ${${library}_SOURCE_DIR}/${file} text)
      string(APPEND text "${${library}_more}")
      exile_windows_text(${licences}/${library}.txt "${text}")
    endforeach()
    set(EXILE_THIRD_PARTY_LICENSES ${licences} CACHE INTERNAL "The libraries' licences for the zip")
  elseif(target STREQUAL "web")
    # With Emscripten's compilers, and only the loaders of the game's formats: the page
    # downloads the decoder, and the other loaders are most of its size. Built for size (-Oz):
    # mixing three songs at the game's rate leaves the decoder idle most of the time. The
    # configure script's config.sub predates Emscripten's own triple; any cross triple will
    # do, the compilers are Emscripten's. No pkg-config file of this machine may be found, and
    # Emscripten's JavaScript tools need Debian's node modules.
    find_program(EXILE_EMCONFIGURE emconfigure REQUIRED)
    exile_third_party(libopenmpt FOR web ${openmpt} HOST wasm32-unknown-linux
      WRAPPER ${EXILE_EMCONFIGURE} ENV NODE_PATH=${EXILE_NODE_MODULES} PKG_CONFIG_LIBDIR=/nonexistent
      CFLAGS -Oz CXXFLAGS "-Oz -fexceptions" MAP_PATHS ${openmpt_game_formats}
      OPTIONS --disable-shared --enable-static ${openmpt_bare} ${openmpt_only}
              ${openmpt_formats_headers})
    add_library(exile_web_openmpt STATIC IMPORTED GLOBAL)
    set_target_properties(exile_web_openmpt PROPERTIES
      IMPORTED_LOCATION ${libopenmpt_PREFIX}/lib/libopenmpt.a
      INTERFACE_INCLUDE_DIRECTORIES ${libopenmpt_PREFIX}/include
      EXILE_LICENSE_FILE ${libopenmpt_SOURCE_DIR}/LICENSE)  # for the site's licences
  elseif(target STREQUAL "fuzz")
    # Shared, with the same codecs as Debian's (zlib, mpg123, Ogg Vorbis: their -dev packages
    # come with libopenmpt-dev), so that every format the game's own libopenmpt reads is read
    # here too; optimised a little and with debug information, as the fuzzer's own build. A
    # program linked against it finds it through its RUNPATH.
    set(sanitize)
    if(EXILE_SANITIZE)
      set(sanitize "-fsanitize=${EXILE_SANITIZE} -fno-omit-frame-pointer")
    endif()
    exile_third_party(libopenmpt FOR fuzz ${openmpt} OPTIONAL
      CFLAGS "-O1 -g ${CMAKE_C_FLAGS} ${sanitize}" CXXFLAGS "-O1 -g ${CMAKE_CXX_FLAGS} ${sanitize}"
      LDFLAGS "${sanitize}"
      OPTIONS --enable-shared --disable-static --without-portaudio --without-portaudiocpp
              --without-pulseaudio --without-sndfile --without-flac ${openmpt_only})
    if(NOT libopenmpt_FOUND)
      message(WARNING "exile: no libopenmpt of our own; the song fuzzer runs over the machine's, "
                      "blind to the decoder's branches")
    endif()
    exile_pkg_config_anew(OPENMPT "${libopenmpt_PREFIX}")
  else()
    message(FATAL_ERROR "exile_sound_libraries: no target \"${target}\" (windows, web or fuzz)")
  endif()
  set(CMAKE_FIND_ROOT_PATH ${CMAKE_FIND_ROOT_PATH} PARENT_SCOPE)
endfunction()
