# Writes the package's machine-readable copyright file from dist/copyright.in and LICENSE.
#
#   cmake -DLICENSE=... -DTEMPLATE=... -DOUT=... -P copyright.cmake
#
# The licence so travels as it is written in LICENSE and is never typed twice. Its "Copyright (c)
# YEAR HOLDER" line gives the Copyright field; the text after it, each line indented by one space
# and each empty line a lone ".", is the Expat licence's text.
file(STRINGS "${LICENSE}" lines)
set(EXILE_COPYRIGHT "")
set(text "")
foreach(line IN LISTS lines)
  if(EXILE_COPYRIGHT STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(EXILE_COPYRIGHT "${CMAKE_MATCH_1}")
    endif()
  elseif(line STREQUAL "")
    string(APPEND text " .\n")
  else()
    string(APPEND text " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" text "${text}")  # the empty line after the copyright line
string(REGEX REPLACE "\n$" "" EXILE_LICENSE_TEXT "${text}")
if(EXILE_COPYRIGHT STREQUAL "" OR EXILE_LICENSE_TEXT STREQUAL "")
  message(FATAL_ERROR "${LICENSE} has no \"Copyright (c) ...\" line followed by the licence")
endif()
configure_file("${TEMPLATE}" "${OUT}" @ONLY)
