# Rebuilds the three songs from their scores and compares them byte for byte with data/music/.
#
# A score changed without make-songs, or a tool that no longer writes the same bytes, fails here.
#
#   cmake -DCOMPOSE=... -DSOURCE=... -DOUT=... [-DEMULATOR=...] -P rebuild.cmake
#
# EMULATOR is what runs a cross build's programs (qemu-user), empty for a native build.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
file(GLOB scores "${SOURCE}/tools/compose/scores/*.txt")
execute_process(COMMAND ${EMULATOR} "${COMPOSE}" -o "${OUT}" ${scores} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "compose failed on the scores")
endif()
foreach(song "title.xm" "In Game Mix.s3m" "end.xm")
  if(NOT EXISTS "${OUT}/${song}")
    message(SEND_ERROR "no score makes ${song}")
    continue()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUT}/${song}" "${SOURCE}/data/music/${song}"
                  RESULT_VARIABLE differs)
  if(differs)
    message(SEND_ERROR "${song} is not what its score makes: run tools/compose/make-songs")
  endif()
endforeach()
