# Joins the page's files into the ones the site serves, at build time.
#
#   cmake -DOUT=FILE "-DIN=A;B;..." -P join.cmake
#
# The page's script is its modules one after another (web/page/*.js, in the order given): one
# file to fetch instead of nine. A file of a package is taken without the line that names its
# source map, which the site does not carry (a browser's tools would ask for it in vain).
set(joined "")
foreach(file IN LISTS IN)
  file(READ ${file} text)
  string(REGEX REPLACE "\n//# sourceMappingURL=[^\n]*\n?$" "\n" text "${text}")
  string(APPEND joined "${text}")
endforeach()
file(WRITE ${OUT}.new "${joined}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
