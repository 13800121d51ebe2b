# Text files for Windows: every line ending in CR LF, as Notepad and the console show them.
#
#   exile_windows_text(FILE TEXT)  writes TEXT into FILE with Windows' line ends, whatever line
#                                  ends TEXT has; a FILE that holds that already is left as it
#                                  is, so what is made from it is not made again
include_guard(GLOBAL)

function(exile_windows_text file text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${file}.new "${text}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()
