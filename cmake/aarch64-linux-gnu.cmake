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
# Libraries for the target are looked for in the cross sysroot, in the
# folders named by VARDEL_CROSS_EXTRA_ROOTS (Debian's arm64 packages unpacked
# there, e.g. the endgame-table prober's libfathom-dev:arm64, as
# scripts/test-aarch64.sh does), and in this machine's own arm64 multiarch
# folders (/usr/lib/aarch64-linux-gnu, where an installed libfathom-dev:arm64
# puts its library). The library architecture keeps the search out of the
# x86-64 folders; headers without an architecture (tbprobe.h) are shared.
set(CMAKE_LIBRARY_ARCHITECTURE ${VARDEL_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH ${VARDEL_CROSS_SYSROOT} ${VARDEL_CROSS_EXTRA_ROOTS} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VARDEL_QEMU NAMES qemu-aarch64 qemu-aarch64-static)
if(VARDEL_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VARDEL_QEMU} -L ${VARDEL_CROSS_SYSROOT})
endif()
