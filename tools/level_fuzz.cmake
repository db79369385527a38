# level_fuzz: the libFuzzer target for the level loader (tests/fuzz/). The
# game builds with g++, which has no libFuzzer, so the loader sources and the
# harness are compiled here by clang++ in one custom command. Without clang++
# or its fuzzer runtime the target is left out and the build goes on.
find_program(VORTEX_CLANGXX NAMES clang++)
set(LEVEL_FUZZ_FLAGS -std=c++17 -O1 -g -ffp-contract=off -fno-omit-frame-pointer
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
set(LEVEL_FUZZ_USABLE OFF)
# A cross build would make a host fuzzer with the target's flags: leave it out.
if(VORTEX_CLANGXX AND NOT CMAKE_CROSSCOMPILING)
  # clang may be there without its fuzzer runtime: try one tiny target first.
  set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/level_fuzz_probe)
  file(MAKE_DIRECTORY ${probe_dir})
  file(WRITE ${probe_dir}/probe.cpp
    "#include <stddef.h>\n#include <stdint.h>\n"
    "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t *, size_t) { return 0; }\n")
  execute_process(
    COMMAND ${VORTEX_CLANGXX} ${LEVEL_FUZZ_FLAGS} probe.cpp -o probe
    WORKING_DIRECTORY ${probe_dir}
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(probe_result EQUAL 0)
    set(LEVEL_FUZZ_USABLE ON)
  endif()
endif()

if(LEVEL_FUZZ_USABLE)
  file(GLOB LEVEL_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/level/*.cpp)
  file(GLOB LEVEL_FUZZ_HEADERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/level/*.h
       ${CMAKE_SOURCE_DIR}/tests/fuzz/*.h)
  set(LEVEL_FUZZ_HARNESS ${CMAKE_SOURCE_DIR}/tests/fuzz/level_fuzz.cpp)
  set(LEVEL_FUZZ_EXE ${CMAKE_CURRENT_BINARY_DIR}/level_fuzz)
  set(LEVEL_FUZZ_HARNESS_OBJ ${CMAKE_CURRENT_BINARY_DIR}/level_fuzz_harness.o)
  # The harness's checks walk every cell; left out of the coverage
  # instrumentation they cost little, and the fuzzer steers by the loader alone.
  add_custom_command(
    OUTPUT ${LEVEL_FUZZ_EXE}
    COMMAND ${VORTEX_CLANGXX} -std=c++17 -O1 -g -fno-omit-frame-pointer
            -fsanitize=address,undefined -fno-sanitize-recover=all -I${CMAKE_SOURCE_DIR} ${SDL_CFLAGS}
            -c ${LEVEL_FUZZ_HARNESS} -o ${LEVEL_FUZZ_HARNESS_OBJ}
    COMMAND ${VORTEX_CLANGXX} ${LEVEL_FUZZ_FLAGS} -I${CMAKE_SOURCE_DIR} ${SDL_CFLAGS}
            ${LEVEL_FUZZ_SOURCES} ${LEVEL_FUZZ_HARNESS_OBJ} -o ${LEVEL_FUZZ_EXE}
    DEPENDS ${LEVEL_FUZZ_SOURCES} ${LEVEL_FUZZ_HEADERS} ${LEVEL_FUZZ_HARNESS}
            ${CMAKE_SOURCE_DIR}/shell/game_state.h ${CMAKE_SOURCE_DIR}/shell/shell.h
    COMMENT "Building the level fuzzer with clang++"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(level_fuzz ALL DEPENDS ${LEVEL_FUZZ_EXE})
  include(${CMAKE_SOURCE_DIR}/tests/fuzz/picture_fuzz.cmake)
else()
  message(STATUS "level_fuzz: clang++ with -fsanitize=fuzzer not found, fuzzer not built")
endif()
