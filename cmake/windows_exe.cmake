# exile.exe for Windows: its icon, version and manifest (its hardening: cmake/hardening.cmake).
#
# Included by the top-level CMakeLists.txt once the game's rooms and their targets exist.
if(NOT WIN32)
  return()
endif()

# What nothing calls of SDL's code common to all platforms (its video, rendering and blitters)
# stays out: each of its functions is a section of its own (cmake/third_party.cmake), which the
# linker drops when nothing reaches it. The code of the game and of the other libraries keeps
# its unwind tables, through which the linker keeps every function they hold anyway. The link
# map (exile.map beside exile.exe) shows what each library brought in; the Windows tests check
# the zip's notices against it (tests/windows/linked_notices).
target_link_options(exile PRIVATE LINKER:--gc-sections LINKER:-Map=${PROJECT_BINARY_DIR}/exile.map)
set_property(TARGET exile APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${PROJECT_BINARY_DIR}/exile.map)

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
