# Cross-building for 64-bit ARM Linux (Raspberry Pi OS 64-bit, Debian arm64): the preset arm64.
#
# The compilers are Debian's cross compilers (crossbuild-essential-arm64); the libraries are the
# arm64 packages that multiarch installs beside the machine's own (libopenmpt-dev:arm64,
# libsdl2-dev:arm64: `tools/setup arm64`), which arm64's own pkg-config finds. The tests'
# programs run under qemu-user where it is installed, so that `ctest --preset arm64` plays them.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "arm64's pkg-config")
find_program(EXILE_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(EXILE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${EXILE_QEMU_AARCH64})
endif()
