# Builds that make the same bytes wherever the checkout lies and whenever it is built, for every
# home (Linux, Windows, the web page) and every archive (the .deb, the zip):
# - the time in archives is SOURCE_DATE_EPOCH, by default the last commit's time
#   (source_date_epoch.cmake); it is set for what is built while configuring (the libraries of
#   the Windows build) and, through CPACK_PROJECT_CONFIG_FILE, for CPack when it packs;
# - the checkout's path, and the build folder's when it lies elsewhere, are written as "." and
#   "build" wherever a compiler would record them (debug information, __FILE__), in the game
#   and in the libraries built for it: EXILE_PATH_MAP_FLAGS.
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
exile_source_date_epoch(EXILE_SOURCE_DATE_EPOCH)
if(NOT EXILE_SOURCE_DATE_EPOCH STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${EXILE_SOURCE_DATE_EPOCH})
endif()

set(EXILE_PATH_MAP_FLAGS -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${PROJECT_BINARY_DIR} NORMALIZE build_in_checkout)
if(NOT build_in_checkout)
  list(APPEND EXILE_PATH_MAP_FLAGS -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
# Our targets get them through exile_build_flags (build_flags.cmake); the same as one string,
# for the compiler flags of a library's own build system.
list(JOIN EXILE_PATH_MAP_FLAGS " " EXILE_PATH_MAP_CFLAGS)

set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_reproducible.cmake)
