# The web page's toolchain: Emscripten's own toolchain file, found beside the emcc on the PATH.
#
# emcc's links are followed (Debian's /usr/bin/emcc points into the Emscripten folder), so the
# file is found wherever that Emscripten is installed.
find_program(EXILE_EMCC emcc)
if(NOT EXILE_EMCC)
  message(FATAL_ERROR "emcc not found: the web page needs Emscripten (tools/setup web installs it)")
endif()
file(REAL_PATH ${EXILE_EMCC} exile_emcc)
cmake_path(GET exile_emcc PARENT_PATH exile_emscripten_root)
include(${exile_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
