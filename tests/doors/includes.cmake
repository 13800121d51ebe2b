# Reads every include of the rooms' files: each goes through a door that the table of rooms opens.
#
# The compiler keeps most of the doors (tests/doors/probes.cmake), but it finds a quoted include
# in the including file's own folder first, so "../game/game.h" or "screen.h" would get past
# them; and some libraries of others have their headers where every compiler looks
# (/usr/include/libopenmpt). So, in each file of a room's folder:
#   - a quoted include names "<room>/<header>": a header of the file's own room, or the door of
#     a room that its room (or, for a program's files, the program) uses;
#   - an include in angle brackets of a library of others is only in the room that owns it;
#   - every header of a room is in the table, in its door or its inside.
#
#   cmake -DTREE=<source tree> -P includes.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/table.cmake)

set(faults)
set(read 0)

# Whose rules a file of a room's folder follows: its program's, when it is one of a program's
# sources, else its room's.
function(owner_of file room var)
  set(who ${room})
  foreach(program IN LISTS programs)
    get_property(in GLOBAL PROPERTY EXILE_PROGRAM_${program}_ROOM)
    get_property(sources GLOBAL PROPERTY EXILE_PROGRAM_${program}_SOURCES)
    list(TRANSFORM sources PREPEND ${in}/)
    if(file IN_LIST sources)
      set(who ${program})
    endif()
  endforeach()
  set(${var} ${who} PARENT_SCOPE)
endfunction()

# The fault of one include of `file`, or "" when it goes through a door `who` may use.
function(include_fault file room who quote name var)
  set(fault "")
  doors_table_uses(${who} uses)
  set(is_program FALSE)
  if(who IN_LIST programs)
    set(is_program TRUE)
  endif()
  set(room_name "")
  if(name MATCHES "^([^/]+)/[^/]+$" AND CMAKE_MATCH_1 IN_LIST rooms)
    set(room_name ${CMAKE_MATCH_1})
  endif()
  if(quote STREQUAL "<")
    doors_table_owner("${name}" library)
    if(library)
      get_property(owns GLOBAL PROPERTY EXILE_ROOM_${room}_OWNS)
      if(is_program OR NOT library IN_LIST owns)
        set(fault "<${name}> is a header of ${library}, which only the room that owns it includes")
      endif()
      set(${var} "${fault}" PARENT_SCOPE)
      return()
    endif()
    if(NOT room_name)
      return()  # the system's or the language's
    endif()
  endif()
  set(shown "\"${name}\"")
  if(quote STREQUAL "<")
    set(shown "<${name}>")
  endif()
  doors_table_doors("${room_name}" door)
  if(NOT room_name OR NOT EXISTS ${TREE}/${name})
    string(CONCAT fault "${shown} is no \"<room>/<header>\" of a room: it is found from the "
                 "file's own folder, past the doors")
  elseif(room_name STREQUAL room AND NOT is_program)
    # a file of its own room
  elseif(NOT room_name IN_LIST uses)
    set(fault "${shown} is of the room ${room_name}, which ${who} does not use")
  elseif(NOT name IN_LIST door)
    set(fault "${shown} is inside the room ${room_name}, not its door")
  endif()
  set(${var} "${fault}" PARENT_SCOPE)
endfunction()

foreach(room IN LISTS rooms)
  get_property(door GLOBAL PROPERTY EXILE_ROOM_${room}_DOOR)
  get_property(inside GLOBAL PROPERTY EXILE_ROOM_${room}_INSIDE)
  file(GLOB files RELATIVE ${TREE} ${TREE}/${room}/*.h ${TREE}/${room}/*.hpp ${TREE}/${room}/*.c
       ${TREE}/${room}/*.cc ${TREE}/${room}/*.cpp)
  foreach(file IN LISTS files)
    math(EXPR read "${read} + 1")
    cmake_path(GET file FILENAME leaf)
    if(leaf MATCHES "\\.h(pp)?$" AND NOT leaf IN_LIST door AND NOT leaf IN_LIST inside)
      string(CONCAT fault "${file}: a header that the table of rooms names neither in the door "
                   "nor inside of ${room}")
      list(APPEND faults "${fault}")
    endif()
    owner_of(${file} ${room} who)
    file(STRINGS ${TREE}/${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
        continue()
      endif()
      include_fault(${file} ${room} ${who} "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" fault)
      if(fault)
        list(APPEND faults "${file}: ${fault}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(read EQUAL 0)
  message(FATAL_ERROR "no file of a room under ${TREE}")
endif()
if(faults)
  list(JOIN faults "\n  " listed)
  list(LENGTH faults count)
  message(FATAL_ERROR "${count} includes get past the rooms' doors:\n  ${listed}")
endif()
message("ok   the ${read} files of the rooms include through their doors only")
