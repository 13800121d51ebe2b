# Debian's sources of a library that the target platform has no package of (Windows, the web):
# fetched and unpacked at configure time by tools/debian-source, once per version.
#
#   exile_debian_source(<var> SOURCE <source package> BINARY <binary package> FALLBACK <version>)
#
# The version is that of the binary package installed on this machine (the one the Linux build
# uses), or FALLBACK where it is not installed. Sets <var> to the unpacked folder and
# <var>_VERSION to the version; stops the configure step with the reason when the sources cannot
# be had.
function(exile_debian_source var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE;BINARY;FALLBACK" "")
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${arg_BINARY}
                  OUTPUT_VARIABLE version RESULT_VARIABLE queried ERROR_QUIET)
  if(NOT queried EQUAL 0 OR version STREQUAL "")
    set(version ${arg_FALLBACK})
  endif()
  set(sources ${CMAKE_BINARY_DIR}/third-party/sources)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/debian-source ${arg_SOURCE} ${version} ${sources}
                  OUTPUT_VARIABLE tree ERROR_VARIABLE why RESULT_VARIABLE fetched
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT fetched EQUAL 0)
    # Indented, the tool's lines (apt's among them) are shown as they are, not rewrapped.
    string(STRIP "${why}" why)
    string(REPLACE "\n" "\n  " why "  ${why}")
    message(FATAL_ERROR "Debian's sources of ${arg_SOURCE} ${version} could not be fetched:\n${why}\n"
                        "A build without music can be made on purpose with -DEXILE_SILENT_AUDIO=ON.")
  endif()
  set(${var} ${tree} PARENT_SCOPE)
  set(${var}_VERSION ${version} PARENT_SCOPE)
endfunction()
