# exile.exe for Windows: its icon, version and manifest (its hardening: cmake/hardening.cmake).
#
# Included by the top-level CMakeLists.txt once the game's rooms and their targets exist.
if(NOT WIN32)
  return()
endif()

# SDL is built with its audio only; its table of functions still names a few of its video's.
if(EXILE_REAL_AUDIO)
  target_sources(exile PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sdl_without_video.c)
endif()

# Its resources: the icon (dist/icons/exile.ico, drawn by tools/icon), the version information
# that Explorer shows, from the project's version and the copyright line of LICENSE, and the
# manifest (dist/exile.manifest).
enable_language(RC)
set(EXILE_ICON ${PROJECT_SOURCE_DIR}/dist/icons/exile.ico)
set(EXILE_MANIFEST ${PROJECT_SOURCE_DIR}/dist/exile.manifest)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE EXILE_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
configure_file(${PROJECT_SOURCE_DIR}/dist/exile.rc.in ${PROJECT_BINARY_DIR}/exile.rc @ONLY)
set_source_files_properties(${PROJECT_BINARY_DIR}/exile.rc PROPERTIES
                            OBJECT_DEPENDS "${EXILE_ICON};${EXILE_MANIFEST}")
target_sources(exile PRIVATE ${PROJECT_BINARY_DIR}/exile.rc)
