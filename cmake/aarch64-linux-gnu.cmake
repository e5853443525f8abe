# Cross-compiles a 64-bit ARM Linux build with Debian's cross compiler
# (package g++-aarch64-linux-gnu) against its cross sysroot.
#   cmake -S . -B build-aarch64 -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake
# Test programs then run through qemu-aarch64 (Debian's qemu-user), which
# takes the ARM loader and libraries from the same sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VARDEL_CROSS_PREFIX aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${VARDEL_CROSS_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${VARDEL_CROSS_PREFIX}-g++ REQUIRED)

set(VARDEL_CROSS_SYSROOT /usr/${VARDEL_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH ${VARDEL_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VARDEL_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(VARDEL_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VARDEL_QEMU} -L ${VARDEL_CROSS_SYSROOT})
endif()
