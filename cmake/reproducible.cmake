# Builds that make the same bytes wherever the checkout lies and whenever it is built.
#
# For every home (Linux, Windows, the web page) and every archive (the .deb, the zip):
# - the time in archives is SOURCE_DATE_EPOCH, by default the last commit's time
#   (source_date_epoch.cmake), taken again when the zip is packed (windows_zip.cmake) and when
#   tools/build-deb builds the packages (the libraries built for the game take the time of
#   their own Debian changelog);
# - the checkout's path, and the build folder's when it lies elsewhere, are written as "." and
#   "build" wherever a compiler would record them (debug information, __FILE__), in the game:
#   EXILE_PATH_MAP_FLAGS (the libraries built for it map their own, third_party.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
exile_source_date_epoch(EXILE_SOURCE_DATE_EPOCH)
if(NOT EXILE_SOURCE_DATE_EPOCH STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} ${EXILE_SOURCE_DATE_EPOCH})
else()
  message(STATUS "exile: these sources have no commit time (no git history, no cmake/commit_time "
                 "from `git archive`): the game builds, and packing an archive stops")
endif()

set(EXILE_PATH_MAP_FLAGS -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${PROJECT_BINARY_DIR} NORMALIZE build_in_checkout)
if(NOT build_in_checkout)
  list(APPEND EXILE_PATH_MAP_FLAGS -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endif()
# Our targets get them through exile_build_flags (build_flags.cmake).
