# Puts one fault of fault_cases.cmake into a copy of the tree: the doors' checks must catch it.
#
# The copy holds the table of rooms, the rooms' folders and the README. It must pass the checks
# of includes.cmake and map.cmake as it is; with the fault in, they must fail and say what the
# case says.
#
#   cmake -DTREE=<source tree> -DCASE=<case> -DWORK=<scratch folder> -P faults.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/fault_cases.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/table.cmake)

list(FIND door_faults ${CASE} at)
if(at EQUAL -1)
  message(FATAL_ERROR "no fault ${CASE} in fault_cases.cmake")
endif()
foreach(field file how text said)
  math(EXPR at "${at} + 1")
  list(GET door_faults ${at} ${field})
endforeach()

set(copy ${WORK}/tree)
file(REMOVE_RECURSE ${WORK})
file(COPY ${TREE}/cmake/rooms.cmake ${TREE}/cmake/room_build.cmake DESTINATION ${copy}/cmake)
file(COPY ${TREE}/README.md DESTINATION ${copy})
foreach(room IN LISTS rooms)
  file(COPY ${TREE}/${room} DESTINATION ${copy} FILES_MATCHING
       PATTERN "*.h" PATTERN "*.hpp" PATTERN "*.c" PATTERN "*.cc" PATTERN "*.cpp")
endforeach()

# Both checks on the copy: their status, and all they said.
function(check_copy result_var output_var)
  set(status 0)
  set(said "")
  foreach(script includes.cmake map.cmake)
    execute_process(COMMAND ${CMAKE_COMMAND} -DTREE=${copy} -P ${CMAKE_CURRENT_LIST_DIR}/${script}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(APPEND said "${output}")
    if(NOT result EQUAL 0)
      set(status ${result})
    endif()
  endforeach()
  set(${result_var} ${status} PARENT_SCOPE)
  set(${output_var} "${said}" PARENT_SCOPE)
endfunction()

check_copy(result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the copy of the tree fails the checks before a fault is put in:\n${output}")
endif()

set(changed ${copy}/${file})
if(how STREQUAL "ADD")
  file(APPEND ${changed} "${text}\n")
else()
  file(READ ${changed} content)
  if(how STREQUAL "DROP")
    string(REPLACE ";" "\\;" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    list(FILTER lines EXCLUDE REGEX "${text}")
    list(JOIN lines "\n" new)
  elseif(how STREQUAL "REPLACE")
    string(REPLACE "=>" ";" parts "${text}")
    list(GET parts 0 old)
    list(GET parts 1 replacement)
    string(REPLACE "\\n" "\n" replacement "${replacement}")
    string(REPLACE "${old}" "${replacement}" new "${content}")
  else()
    message(FATAL_ERROR "${CASE}: no way ${how} to change a file")
  endif()
  if(new STREQUAL content)
    message(FATAL_ERROR "${CASE}: ${how} changes nothing in ${file}")
  endif()
  file(WRITE ${changed} "${new}")
endif()

check_copy(result output)
string(FIND "${output}" "${said}" found)
if(result EQUAL 0)
  message(FATAL_ERROR "${CASE}: the checks pass with the fault in ${file}:\n${output}")
elseif(found EQUAL -1)
  message(FATAL_ERROR "${CASE}: the checks fail, but do not say \"${said}\":\n${output}")
endif()
message("ok   ${CASE}: caught, the checks say \"${said}\"")
