# The table of rooms of a source tree, read for the doors' checks (included by their scripts).
#
# Reads TREE/cmake/rooms.cmake, the table the build is made from, and gives:
#   rooms, programs, libraries          the names in the table
#   doors_table_uses(<who> <var>)       the rooms a room or a program uses
#   doors_table_doors(<room> <var>)     its door, as "<room>/<header>"
#   doors_table_owner(<header> <var>)   the library of others that <header> belongs to, or ""
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS ${TREE}/cmake/rooms.cmake)
  message(FATAL_ERROR "no table of rooms: ${TREE}/cmake/rooms.cmake")
endif()
include(${TREE}/cmake/rooms.cmake)
get_property(rooms GLOBAL PROPERTY EXILE_ROOMS)
get_property(programs GLOBAL PROPERTY EXILE_PROGRAMS)
get_property(libraries GLOBAL PROPERTY EXILE_LIBRARIES)

function(doors_table_uses who var)
  if(who IN_LIST programs)
    get_property(uses GLOBAL PROPERTY EXILE_PROGRAM_${who}_USES)
  else()
    get_property(uses GLOBAL PROPERTY EXILE_ROOM_${who}_USES)
  endif()
  set(${var} "${uses}" PARENT_SCOPE)
endfunction()

function(doors_table_doors room var)
  get_property(door GLOBAL PROPERTY EXILE_ROOM_${room}_DOOR)
  list(TRANSFORM door PREPEND ${room}/)
  set(${var} "${door}" PARENT_SCOPE)
endfunction()

# A library's header patterns (SDL_*.h, alsa/*) as regular expressions.
function(doors_table_owner header var)
  set(owner "")
  foreach(library IN LISTS libraries)
    get_property(patterns GLOBAL PROPERTY EXILE_LIBRARY_${library}_HEADERS)
    foreach(pattern IN LISTS patterns)
      string(REGEX REPLACE "([.+])" "\\\\\\1" pattern "${pattern}")
      string(REPLACE "*" ".*" pattern "${pattern}")
      if(header MATCHES "^${pattern}$")
        set(owner ${library})
      endif()
    endforeach()
  endforeach()
  set(${var} "${owner}" PARENT_SCOPE)
endfunction()
