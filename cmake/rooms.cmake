# The rooms of the game: each folder a library, and its door the headers other rooms may include.
#
# The folders are items/, console/, files/, sound/, state/, city/ and game/. A door's headers
# are reached as "<room>/<header>" through a folder of the build that holds nothing else. A room
# sees its own door, the doors of the rooms it links and nothing more, so an include that
# crosses into a room it does not use fails to compile.
#
#   exile_room(<target> DOOR <header>... [INSIDE <header>...])
#
# DOOR names the room's public headers; INSIDE the headers that only the room's own files see
# (the console's screen device, the music player's engine). The tests of a room reach those
# through <target>_inside, an interface library that links the room and opens its inside too.
# The room is built with our flags (exile_use_build_flags).
function(exile_room target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "DOOR;INSIDE")
  cmake_path(GET CMAKE_CURRENT_SOURCE_DIR FILENAME room)
  set(door ${CMAKE_CURRENT_BINARY_DIR}/door)
  set(inside ${CMAKE_CURRENT_BINARY_DIR}/inside)
  foreach(header IN LISTS arg_DOOR)
    exile_forwarding_header(${door}/${room}/${header} ${CMAKE_CURRENT_SOURCE_DIR}/${header})
  endforeach()
  target_include_directories(${target} PUBLIC ${door})
  exile_use_build_flags(${target})
  if(arg_INSIDE)
    foreach(header IN LISTS arg_INSIDE)
      exile_forwarding_header(${inside}/${room}/${header} ${CMAKE_CURRENT_SOURCE_DIR}/${header})
    endforeach()
    target_include_directories(${target} PRIVATE ${inside})
    add_library(${target}_inside INTERFACE)
    target_include_directories(${target}_inside INTERFACE ${inside})
    target_link_libraries(${target}_inside INTERFACE ${target})
  endif()
endfunction()

# A one-line header that includes the real one, rather than a copy: an edit of a header needs no
# new configure step, and the compiler's messages name the real file.
function(exile_forwarding_header file real)
  if(NOT EXISTS ${real})
    message(FATAL_ERROR "exile_room: no header ${real}")
  endif()
  file(CONFIGURE OUTPUT ${file} CONTENT "#include \"${real}\"\n" @ONLY)
endfunction()
