# The time every archive of a build gives its files: SOURCE_DATE_EPOCH, or the last commit's.
#
# Without SOURCE_DATE_EPOCH set, two checkouts of one commit so make the same bytes.
#   include(): exile_source_date_epoch(<var>) sets <var> (empty outside a git checkout)
#   cmake -P source_date_epoch.cmake: prints it
function(exile_source_date_epoch var)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${var} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  find_program(EXILE_GIT git)
  set(epoch "")
  if(EXILE_GIT)
    execute_process(COMMAND ${EXILE_GIT} -C ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  set(${var} "${epoch}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  exile_source_date_epoch(epoch)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${epoch}")
endif()
