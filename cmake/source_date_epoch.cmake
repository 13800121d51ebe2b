# The time every archive of a build gives its files: SOURCE_DATE_EPOCH, or the last commit's.
#
# Without SOURCE_DATE_EPOCH set, two checkouts of one commit so make the same bytes. The
# commit's time comes from git in a checkout; in a tree made by `git archive` (tools/release's
# source tarball), which has no history, from cmake/commit_time, where git writes it as it
# packs (export-subst in .gitattributes). With neither, there is no time of the sources, and
# what packs an archive stops: the time of the build would make every build differ.
#   include(): exile_source_date_epoch(<var>) sets <var> (empty when there is none)
#              exile_require_source_date_epoch(<var>) the same, or stops with the reason
#   cmake -P source_date_epoch.cmake: prints it (an empty line when there is none)
function(exile_source_date_epoch var)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(${var} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
    return()
  endif()
  get_filename_component(tree ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. REALPATH)
  set(epoch "")
  find_program(EXILE_GIT git)
  # Only the tree's own history: a tree unpacked inside another checkout is not of its commits.
  if(EXILE_GIT AND EXISTS ${tree}/.git)
    # A checkout owned by another user (a user's tree built by root) is git's "dubious
    # ownership", and git would not answer: these are the sources being built, trusted already.
    execute_process(COMMAND ${EXILE_GIT} -c safe.directory=${tree} -C ${tree} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    file(STRINGS ${tree}/cmake/commit_time written LIMIT_COUNT 1)
    set(epoch "")
    if(written MATCHES "^[0-9]+$")
      set(epoch ${written})
    endif()
  endif()
  set(${var} "${epoch}" PARENT_SCOPE)
endfunction()

function(exile_require_source_date_epoch var)
  exile_source_date_epoch(epoch)
  if(epoch STREQUAL "")
    message(FATAL_ERROR "exile: no time for the archives: these sources have no git history and "
                        "no commit time from `git archive` (cmake/commit_time); set SOURCE_DATE_EPOCH")
  endif()
  set(${var} "${epoch}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  exile_source_date_epoch(epoch)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${epoch}")
endif()
