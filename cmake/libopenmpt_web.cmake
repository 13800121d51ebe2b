# libopenmpt for the web page: Debian's sources of the version the Linux build uses, built by
# their own autotools with Emscripten's compilers into a static WebAssembly library, without any
# of the optional codecs and libraries, and with only the loaders of the game's formats, XM and
# S3M: the page downloads the decoder, and the others are most of its size. Built for size
# (-Oz): mixing three songs at 32000 frames a second leaves the decoder idle most of the time.
# Defines the imported library exile_web_openmpt.
include(${PROJECT_SOURCE_DIR}/cmake/debian_source.cmake)
include(ExternalProject)

exile_debian_source(openmpt_source SOURCE libopenmpt BINARY libopenmpt0 FALLBACK 0.6.9-1)
find_program(EXILE_EMCONFIGURE emconfigure REQUIRED)

set(openmpt_prefix ${CMAKE_BINARY_DIR}/third-party/libopenmpt-${openmpt_source_VERSION})
set(openmpt_without zlib mpg123 ogg vorbis vorbisfile portaudio portaudiocpp pulseaudio sndfile flac)
list(TRANSFORM openmpt_without PREPEND --without-)
# The loaders kept (libopenmpt's names of the formats). Their table is rewritten into a copy of
# its source file in the build folder, which the build takes in place of the source tree's; the
# copy finds the headers beside the original through -idirafter, searched only where nothing
# else is found.
set(openmpt_formats XM S3M)
set(openmpt_options
  --disable-shared --enable-static ${openmpt_without}
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc
  "CFLAGS=-Oz ${EXILE_PATH_MAP_CFLAGS}" "CXXFLAGS=-Oz -fexceptions ${EXILE_PATH_MAP_CFLAGS}" "CPPFLAGS=-idirafter ${openmpt_source}/soundlib")
# The configure script's config.sub predates Emscripten's own triple; any cross triple will do,
# the compilers are Emscripten's. No pkg-config file of this machine may be found.
ExternalProject_Add(libopenmpt_web
  SOURCE_DIR ${openmpt_source}
  BINARY_DIR ${CMAKE_BINARY_DIR}/third-party/libopenmpt-build
  INSTALL_DIR ${openmpt_prefix}
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs PKG_CONFIG_LIBDIR=/nonexistent
                    ${EXILE_EMCONFIGURE} <SOURCE_DIR>/configure --host=wasm32-unknown-linux
                    --prefix=<INSTALL_DIR> ${openmpt_options}
  BUILD_COMMAND $(MAKE)
  INSTALL_COMMAND $(MAKE) install
  BUILD_BYPRODUCTS <INSTALL_DIR>/lib/libopenmpt.a
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
string(REPLACE ";" "," formats "${openmpt_formats}")
ExternalProject_Add_Step(libopenmpt_web formats
  COMMAND ${CMAKE_COMMAND} -DSOURCE=<SOURCE_DIR>/soundlib/Sndfile.cpp
          -DCOPY=<BINARY_DIR>/soundlib/Sndfile.cpp -DFORMATS=${formats}
          -P ${PROJECT_SOURCE_DIR}/cmake/libopenmpt_formats.cmake
  DEPENDEES configure DEPENDERS build
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/libopenmpt_formats.cmake)

file(MAKE_DIRECTORY ${openmpt_prefix}/include)
add_library(exile_web_openmpt STATIC IMPORTED GLOBAL)
set_target_properties(exile_web_openmpt PROPERTIES
  IMPORTED_LOCATION ${openmpt_prefix}/lib/libopenmpt.a
  INTERFACE_INCLUDE_DIRECTORIES ${openmpt_prefix}/include
  EXILE_LICENSE_FILE ${openmpt_source}/LICENSE)  # for the site's licences
add_dependencies(exile_web_openmpt libopenmpt_web)
