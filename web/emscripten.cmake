# Toolchain for the browser build with Debian's emscripten: its own CMake
# platform (compilers em++/emcc) found from wherever emcc lives, and Node.js
# to run test programs. This emscripten's JavaScript fetches its WebAssembly
# with fetch() when there is one, which Node.js 18 and later have for URLs
# only; without it, it reads the file.
find_program(VORTEX_EMCC emcc REQUIRED)
find_program(VORTEX_NODE node REQUIRED)
get_filename_component(emcc_real "${VORTEX_EMCC}" REALPATH)
get_filename_component(EMSCRIPTEN_ROOT_PATH "${emcc_real}" DIRECTORY)
set(CMAKE_CROSSCOMPILING_EMULATOR "${VORTEX_NODE};--no-experimental-fetch" CACHE STRING
  "Runs the test programs")
include("${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake")
