# The flags of our own code, given to each of its targets rather than to the whole tree.
#
# Code of others built in this tree so keeps the flags its authors chose. Besides the warnings and
# the sanitizers of a sanitizer build, ours map the checkout's path out of what is built
# (reproducible.cmake), and optimised builds link across files (EXILE_LTO). The optimisation level
# is the build type's (Release: -O3), or none of ours in the Debian package's build, whose build
# type None leaves it to the flags dpkg-buildflags gives.
#
#   exile_use_build_flags(TARGET...)  every library and program of ours, the tests' and the
#                                     tools' too: links exile_build_flags (the compile and link
#                                     options) and turns on link-time optimisation.

# Sanitizer builds: -DEXILE_SANITIZE=address,undefined or =thread (the presets asan and tsan).
set(EXILE_SANITIZE "" CACHE STRING "Sanitizers to build with (for example address,undefined)")

add_library(exile_build_flags INTERFACE)
target_compile_options(exile_build_flags INTERFACE -Wall -Wextra ${EXILE_PATH_MAP_FLAGS})
# Optimised across files, the code is made when linking: the mapping goes there too.
target_link_options(exile_build_flags INTERFACE ${EXILE_PATH_MAP_FLAGS})
if(EXILE_SANITIZE)
  target_compile_options(exile_build_flags INTERFACE
    -fsanitize=${EXILE_SANITIZE} -fno-omit-frame-pointer)
  target_link_options(exile_build_flags INTERFACE -fsanitize=${EXILE_SANITIZE})
endif()

# Optimised builds for Linux link across files (LTO): a turn of the game goes through the
# console, the input and the city's files, and calls between them are much of its cost. Left out
# of sanitizer builds and of the other targets' cross builds; -DEXILE_LTO=OFF leaves it out too,
# as the Debian package's build does, whose optimisation is dpkg-buildflags' to choose.
set(exile_lto_default OFF)
if(NOT EXILE_SANITIZE AND NOT WIN32 AND NOT EMSCRIPTEN AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  include(CheckIPOSupported)
  check_ipo_supported(RESULT exile_lto_supported LANGUAGES CXX)
  if(exile_lto_supported)
    set(exile_lto_default ON)
  endif()
endif()
option(EXILE_LTO "Link our programs with link-time optimisation" ${exile_lto_default})

function(exile_use_build_flags)
  foreach(target IN LISTS ARGN)
    target_link_libraries(${target} PRIVATE exile_build_flags)
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ${EXILE_LTO})
  endforeach()
endfunction()
