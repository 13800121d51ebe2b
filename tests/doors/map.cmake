# The README's map of the rooms, made from the table of rooms: checked, or written in its place.
#
# The map is the table in README.md that begins with the heading row below; it says, for each
# room and program, its library, its door, the rooms it uses and the libraries of others it owns.
#
#   cmake -DTREE=<source tree> [-DWRITE=ON] -P map.cmake
#
# Without WRITE it fails, showing the map the table gives, when README.md's map differs; with
# WRITE it puts that map into README.md in place of the old one.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/table.cmake)

set(heading "| room | library | door | uses | owns |")

function(code_list var)
  set(items ${ARGN})
  list(TRANSFORM items REPLACE "^(.+)$" "`\\1`")
  list(JOIN items ", " joined)
  set(${var} "${joined}" PARENT_SCOPE)
endfunction()

# A row of the map: its cells, an empty one as a lone space.
function(add_row)
  set(cells "${ARGV}")
  list(JOIN cells " | " row)
  string(REPLACE "|  |" "| |" row "| ${row} |")
  string(REPLACE "|  |" "| |" row "${row}")
  set(map ${map} "${row}" PARENT_SCOPE)
endfunction()

set(map "${heading}" "|---|---|---|---|---|")
foreach(room IN LISTS rooms)
  doors_table_doors(${room} door)
  doors_table_uses(${room} uses)
  get_property(owns GLOBAL PROPERTY EXILE_ROOM_${room}_OWNS)
  code_list(door_cell ${door})
  list(TRANSFORM uses APPEND /)
  code_list(uses_cell ${uses})
  if(NOT uses)
    set(uses_cell "no other room")
  endif()
  list(JOIN owns ", " owns_cell)
  add_row("`${room}/`" "`exile_${room}`" "${door_cell}" "${uses_cell}" "${owns_cell}")
endforeach()
foreach(program IN LISTS programs)
  get_property(room GLOBAL PROPERTY EXILE_PROGRAM_${program}_ROOM)
  get_property(sources GLOBAL PROPERTY EXILE_PROGRAM_${program}_SOURCES)
  doors_table_uses(${program} uses)
  list(TRANSFORM sources PREPEND ${room}/)
  code_list(sources_cell ${sources})
  list(TRANSFORM uses APPEND /)
  code_list(uses_cell ${uses})
  add_row("${sources_cell}" "`${program}`, the program" "" "${uses_cell}" "")
endforeach()
list(JOIN map "\n" map_text)

# The README's map: from its heading row to the last row of its table.
file(READ ${TREE}/README.md readme)
string(FIND "${readme}" "${heading}\n" start)
if(start EQUAL -1)
  message("${map_text}")
  message(FATAL_ERROR "README.md has no map of the rooms (a table headed \"${heading}\"); the "
                      "table of rooms gives the one above")
endif()
string(SUBSTRING "${readme}" ${start} -1 rest)
string(REGEX MATCH "^(\\|[^\n]*\n)*" old "${rest}")
string(LENGTH "${old}" old_length)
string(SUBSTRING "${readme}" 0 ${start} before)
math(EXPR after_start "${start} + ${old_length}")
string(SUBSTRING "${readme}" ${after_start} -1 after)

if("${old}" STREQUAL "${map_text}\n")
  message("ok   README.md's map of the rooms is the table's")
elseif(WRITE)
  file(WRITE ${TREE}/README.md "${before}${map_text}\n${after}")
  message("README.md: the map of the rooms written from the table")
else()
  message("README.md's map:\n${old}\nThe table's:\n${map_text}\n")
  message(FATAL_ERROR "README.md's map of the rooms differs from the table of rooms "
                      "(cmake/rooms.cmake); cmake -DTREE=<tree> -DWRITE=ON -P "
                      "tests/doors/map.cmake writes the table's in")
endif()
