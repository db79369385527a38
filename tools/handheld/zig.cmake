# CMake toolchain for the handheld builds: zig's clang with musl, static,
# for ARMv4T soft-float EABI (armv4t; it also runs on kernels with only the
# old ARM convention, such as Linux 2.4) or 64-bit ARM (aarch64), against the
# libraries tools/handheld/toolchain.sh built from Debian's sources.
#   -DVORTEX_HANDHELD_TARGET=armv4t|aarch64
#   -DVORTEX_HANDHELD_BIN=DIR      the per-target compiler wrappers
#   -DVORTEX_HANDHELD_PREFIX=DIR   SDL 1.2, zlib, libpng, GoogleTest
# Programs built for the target run here under qemu-user (ARMv4T: qemu's
# ti925t core, so that an ARMv5 instruction anywhere fails a test).
set(CMAKE_SYSTEM_NAME Linux)
foreach(v VORTEX_HANDHELD_TARGET VORTEX_HANDHELD_BIN VORTEX_HANDHELD_PREFIX)
  if(NOT ${v} AND DEFINED ENV{${v}})
    set(${v} "$ENV{${v}}")
  endif()
  if(NOT ${v})
    message(FATAL_ERROR "${v} is not set; tools/handheld/build.sh sets it")
  endif()
  set(${v} "${${v}}" CACHE STRING "")
endforeach()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
     VORTEX_HANDHELD_TARGET VORTEX_HANDHELD_BIN VORTEX_HANDHELD_PREFIX)

if(VORTEX_HANDHELD_TARGET STREQUAL "armv4t")
  set(CMAKE_SYSTEM_PROCESSOR arm)
  set(qemu qemu-arm-static qemu-arm)
  set(qemu_cpu -cpu ti925t)
  # The compilers (toolchain.sh) link our runtime into every program: the
  # system calls (arm/syscalls.c) and the __sync_* atomics ARMv4T lacks.
  set(extra_libs "")
else()
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(qemu qemu-aarch64-static qemu-aarch64)
  set(qemu_cpu)
  set(extra_libs "")
endif()

set(CMAKE_C_COMPILER "${VORTEX_HANDHELD_BIN}/${VORTEX_HANDHELD_TARGET}-cc")
set(CMAKE_CXX_COMPILER "${VORTEX_HANDHELD_BIN}/${VORTEX_HANDHELD_TARGET}-c++")
set(CMAKE_AR "${VORTEX_HANDHELD_BIN}/${VORTEX_HANDHELD_TARGET}-ar" CACHE FILEPATH "")
set(CMAKE_RANLIB "${VORTEX_HANDHELD_BIN}/${VORTEX_HANDHELD_TARGET}-ranlib" CACHE FILEPATH "")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_C_STANDARD_LIBRARIES "${extra_libs}")
set(CMAKE_CXX_STANDARD_LIBRARIES "${extra_libs}")

# The game names SDL's header <SDL/SDL.h>, as on a system with SDL installed
# under /usr/include: the prefix's include folder plays that part here.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${VORTEX_HANDHELD_PREFIX}/include")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${VORTEX_HANDHELD_PREFIX}/include")

set(CMAKE_FIND_ROOT_PATH "${VORTEX_HANDHELD_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries only: a static program cannot load a shared one.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ENV{PKG_CONFIG_LIBDIR} "${VORTEX_HANDHELD_PREFIX}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})

find_program(VORTEX_QEMU NAMES ${qemu})
if(VORTEX_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VORTEX_QEMU};${qemu_cpu}")
endif()
