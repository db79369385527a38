# Toolchain for a 32-bit ARM Linux handheld with no FPU: Debian's armel cross
# compilers (ARMv5TE, soft-float EABI) against an extracted armel system folder.
#
# The system folder is given as -DVORTEX_ARM_SYSROOT=DIR or in the environment
# variable of that name. Another toolchain's prefix is given the same way with
# VORTEX_ARM_TRIPLET (default arm-linux-gnueabi). When qemu-user is there,
# cross-built programs run on this machine through it, so ctest and gtest
# discovery work as on a native build.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

if(NOT VORTEX_ARM_SYSROOT AND DEFINED ENV{VORTEX_ARM_SYSROOT})
  set(VORTEX_ARM_SYSROOT "$ENV{VORTEX_ARM_SYSROOT}")
endif()
if(NOT VORTEX_ARM_SYSROOT OR NOT IS_DIRECTORY "${VORTEX_ARM_SYSROOT}/usr/include")
  message(FATAL_ERROR "VORTEX_ARM_SYSROOT must name an ARM system folder holding SDL 1.2 "
                      "(got '${VORTEX_ARM_SYSROOT}'); tools/cross/arm-test.sh makes one")
endif()
set(VORTEX_ARM_SYSROOT "${VORTEX_ARM_SYSROOT}" CACHE PATH "ARM system folder (sysroot)")
if(NOT VORTEX_ARM_TRIPLET AND DEFINED ENV{VORTEX_ARM_TRIPLET})
  set(VORTEX_ARM_TRIPLET "$ENV{VORTEX_ARM_TRIPLET}")
endif()
if(NOT VORTEX_ARM_TRIPLET)
  set(VORTEX_ARM_TRIPLET arm-linux-gnueabi)
endif()
set(VORTEX_ARM_TRIPLET "${VORTEX_ARM_TRIPLET}" CACHE STRING "Prefix of the cross compilers")
# try_compile projects read this file again and need both too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORTEX_ARM_SYSROOT VORTEX_ARM_TRIPLET)

set(CMAKE_C_COMPILER ${VORTEX_ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VORTEX_ARM_TRIPLET}-g++)
set(CMAKE_SYSROOT "${VORTEX_ARM_SYSROOT}")
# GCC notes on every std::sort that an ABI detail changed in GCC 7.1; all of
# the game is built by one compiler, so the note says nothing here.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
# Debian's folders keep libraries in usr/lib/<triplet>; others in usr/lib.
if(IS_DIRECTORY "${VORTEX_ARM_SYSROOT}/usr/lib/${VORTEX_ARM_TRIPLET}")
  set(CMAKE_LIBRARY_ARCHITECTURE ${VORTEX_ARM_TRIPLET})
endif()

# Headers, libraries and CMake packages come from the system folder only;
# programs run at build time (pkg-config, the shell) are this machine's.
set(CMAKE_FIND_ROOT_PATH "${VORTEX_ARM_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the folder's .pc files and prefixes their paths with it,
# so pkg_check_modules(SDL ... sdl) needs no change for the cross build.
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${VORTEX_ARM_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${VORTEX_ARM_SYSROOT}/usr/lib/${VORTEX_ARM_TRIPLET}/pkgconfig:\
${VORTEX_ARM_SYSROOT}/usr/lib/pkgconfig:${VORTEX_ARM_SYSROOT}/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# The statically linked emulator is preferred: it ignores this machine's
# LD_PRELOAD, so a test can preload an ARM library into the game through it
# without the host loader complaining about the wrong ELF class. It emulates
# an ARM926 (ARMv5TE, the handheld's ARM9 class) rather than its default,
# newer processor, so that an instruction the handheld lacks fails a test.
find_program(VORTEX_QEMU_ARM NAMES qemu-arm-static qemu-arm)
if(VORTEX_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VORTEX_QEMU_ARM};-cpu;arm926;-L;${VORTEX_ARM_SYSROOT}")
endif()
