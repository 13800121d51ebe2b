# The toolchain of the cross build for 64-bit Windows, with the mingw-w64 compilers.
#
# Debian's g++-mingw-w64-x86-64-posix: the posix thread model is preferred, because the sound
# engine's threads and std::thread need it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(exile_target x86_64-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${exile_target}-gcc-posix ${exile_target}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${exile_target}-g++-posix ${exile_target}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${exile_target}-windres)

# Libraries and headers come from the target's root only; programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${exile_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must not offer the build machine's Linux libraries: it looks only where the
# target's own .pc files live (none for the sound libraries on a plain Debian: the game's build
# puts its own in front, see cmake/third_party.cmake). EXILE_TARGET_PKG_CONFIG_LIBDIR
# names other folders, separated by colons.
set(EXILE_TARGET_PKG_CONFIG_LIBDIR
    "${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig:${CMAKE_FIND_ROOT_PATH}/share/pkgconfig"
    CACHE STRING "Where pkg-config looks for the target's libraries")
set(ENV{PKG_CONFIG_LIBDIR} "${EXILE_TARGET_PKG_CONFIG_LIBDIR}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The C and C++ runtimes and the thread library go into exile.exe, so it starts on a bare
# Windows without any of mingw-w64's DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# A release exe carries no symbol table: 4.5 MB instead of 7.7.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
