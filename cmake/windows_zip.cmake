# Writes the Windows zip: the build installed into a folder of the zip's name, packed by
# write_zip.py with the time stamp of the sources (cmake/source_date_epoch.cmake).
#
#   cmake -DBUILD=<build folder> -DNAME=<zip's name, without .zip> -DPYTHON=<python3>
#         -P windows_zip.cmake
#
# Run by the Windows build's `package` target.
include(${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake)
exile_require_source_date_epoch(epoch)
# The linker stamps exile.exe with the time it was linked; strip stamps the copy with this time.
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
set(stage ${BUILD}/zip-stage)
file(REMOVE_RECURSE ${stage})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage}/${NAME} --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/write_zip.py ${BUILD}/${NAME}.zip
                        ${stage}/${NAME} ${epoch}
                COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
message(STATUS "exile: ${BUILD}/${NAME}.zip")
