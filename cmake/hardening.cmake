# Debian's hardening of the Linux game, with stack-clash and control-flow protection besides.
#
# The flags are those `dpkg-buildflags` gives with DEB_BUILD_MAINT_OPTIONS=hardening=+all; the
# two protections are added because Debian's compiler defaults leave them out.
# Release builds get them; sanitizer, Debug, Windows and web builds keep their own flags. The
# Debian package's build turns them off (-DEXILE_HARDENING=OFF) and takes the same hardening
# from dpkg-buildflags, as debian/rules asks for it, so that the two never fight.
#
#   exile_harden(TARGET...)  the game's own targets: a program gets the compile and link flags,
#                            a library only the compile flags, so that the tests and benchmark
#                            baselines linking it are built as before.
include(CheckCXXCompilerFlag)

set(exile_hardening_default ON)
if(EXILE_SANITIZE OR WIN32 OR EMSCRIPTEN OR CMAKE_BUILD_TYPE STREQUAL "Debug"
   OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(exile_hardening_default OFF)
endif()
option(EXILE_HARDENING "Build the game with Debian's hardening flags" ${exile_hardening_default})

add_library(exile_hardening INTERFACE)
if(EXILE_HARDENING)
  # _FORTIFY_SOURCE needs optimisation, which every build but Debug has.
  target_compile_options(exile_hardening INTERFACE
    -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong
    -Wformat -Werror=format-security -fPIE)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "exile_has${flag}" known)
    check_cxx_compiler_flag(${flag} ${known})
    if(${known})
      # On the link line too: with LTO the code is made there.
      target_compile_options(exile_hardening INTERFACE ${flag})
      target_link_options(exile_hardening INTERFACE ${flag})
    endif()
  endforeach()
  target_link_options(exile_hardening INTERFACE -pie LINKER:-z,relro LINKER:-z,now)
  message(STATUS "exile: hardened build (EXILE_HARDENING)")
endif()

function(exile_harden)
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE exile_hardening)
    else()
      target_compile_options(${target} PRIVATE
        $<TARGET_PROPERTY:exile_hardening,INTERFACE_COMPILE_OPTIONS>)
    endif()
  endforeach()
endfunction()
