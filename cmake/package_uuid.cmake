# Puts the data's own hash in exile.js where Emscripten's file packager put a random UUID.
#
# The UUID is a key for a cache that the page does not use; with the hash in its place, the same
# data makes the same script.
#   cmake -DJS=.../exile.js -DDATA=.../exile.data -P package_uuid.cmake
file(SHA256 "${DATA}" hash)
string(REGEX REPLACE "^(........)(....).(...).(...)(............).*$" "\\1-\\2-8\\3-8\\4-\\5" uuid "${hash}")
file(READ "${JS}" script)
string(REGEX REPLACE "\"package_uuid\":\"[0-9a-f-]+\"" "\"package_uuid\":\"${uuid}\"" fixed "${script}")
if(fixed STREQUAL script AND NOT script MATCHES "\"package_uuid\":\"${uuid}\"")
  message(FATAL_ERROR "${JS} holds no package_uuid of the file packager's")
endif()
file(WRITE "${JS}" "${fixed}")
