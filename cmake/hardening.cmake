# The game's hardening: Debian's for the Linux game, and for exile.exe that of Windows' programs.
#
# Linux: the flags are those `dpkg-buildflags` gives with DEB_BUILD_MAINT_OPTIONS=hardening=+all,
# with stack-clash and control-flow protection besides, because Debian's compiler defaults leave
# them out. Release builds get them; sanitizer, Debug and web builds keep their own flags. The
# Debian package's build turns them off (-DEXILE_HARDENING=OFF) and takes the same hardening
# from dpkg-buildflags, as debian/rules asks for it, so that the two never fight.
#
# Windows: loaded at a random address of the whole 64-bit space (ASLR with high entropy), with
# data that cannot run as code (NX), and a canary in every function with arrays or addresses on
# its stack. The stack protector's runtime (libssp) comes with it; the static link of the whole
# runtime (cmake/mingw-w64-x86_64.cmake) puts it into the exe, so no libssp-0.dll is needed
# beside it.
#
#   exile_harden(TARGET...)  the game's own targets (exile_room_targets, cmake/rooms.cmake). On
#                            Linux a program gets the compile and link flags, a library only the
#                            compile flags, so that the tests and benchmark baselines linking it
#                            are built as before; on Windows every one gets both.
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

if(WIN32)
  add_library(exile_windows_hardening INTERFACE)
  target_compile_options(exile_windows_hardening INTERFACE -fstack-protector-strong)
  target_link_options(exile_windows_hardening INTERFACE
    LINKER:--dynamicbase,--nxcompat,--high-entropy-va -fstack-protector-strong)
endif()

function(exile_harden)
  foreach(target IN LISTS ARGN)
    get_target_property(type ${target} TYPE)
    if(WIN32)
      target_link_libraries(${target} PRIVATE exile_windows_hardening)
    elseif(type STREQUAL "EXECUTABLE")
      target_link_libraries(${target} PRIVATE exile_hardening)
    else()
      target_compile_options(${target} PRIVATE
        $<TARGET_PROPERTY:exile_hardening,INTERFACE_COMPILE_OPTIONS>)
    endif()
  endforeach()
endfunction()
