# Writes a copy of libopenmpt's soundlib/Sndfile.cpp whose table of module loaders holds only the
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
# given formats, so that the linker leaves the other loaders out.
#
#   cmake -DSOURCE=.../soundlib/Sndfile.cpp -DCOPY=BUILD/soundlib/Sndfile.cpp -DFORMATS=XM,S3M -P libopenmpt_formats.cmake
string(REPLACE "," ";" FORMATS "${FORMATS}")
file(READ ${SOURCE} text)
string(REGEX MATCHALL "\n[ \t]*MPT_DECLARE_FORMAT\\([A-Za-z0-9_]+\\)," rows "${text}")
set(kept 0)
foreach(row IN LISTS rows)
  string(REGEX REPLACE ".*\\(([A-Za-z0-9_]+)\\).*" "\\1" format "${row}")
  if(format IN_LIST FORMATS)
    math(EXPR kept "${kept} + 1")
  else()
    string(REPLACE "${row}" "" text "${text}")
  endif()
endforeach()
list(LENGTH FORMATS wanted)
if(NOT kept EQUAL wanted)
  message(FATAL_ERROR "${SOURCE}: the table of loaders has ${kept} of the formats ${FORMATS}")
endif()
get_filename_component(folder ${COPY} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
file(WRITE ${COPY} "${text}")
