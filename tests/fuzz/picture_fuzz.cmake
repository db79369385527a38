# picture_fuzz: the libFuzzer target for the pictures (picture_fuzz.cpp),
# built like the level fuzzer by clang++ in one custom command, from the
# header check and the drawing code it exercises. Included by the level
# fuzzer's rules once they have found clang++ with its fuzzer runtime.
set(PICTURE_FUZZ_SOURCES ${CMAKE_SOURCE_DIR}/shell/bmp_check.cpp
    ${CMAKE_SOURCE_DIR}/render/font.cpp ${CMAKE_SOURCE_DIR}/render/raster.cpp
    ${CMAKE_SOURCE_DIR}/render/pixel.cpp)
set(PICTURE_FUZZ_HARNESS ${CMAKE_SOURCE_DIR}/tests/fuzz/picture_fuzz.cpp)
set(PICTURE_FUZZ_EXE ${CMAKE_CURRENT_BINARY_DIR}/picture_fuzz)
add_custom_command(
  OUTPUT ${PICTURE_FUZZ_EXE}
  COMMAND ${VORTEX_CLANGXX} ${LEVEL_FUZZ_FLAGS} -I${CMAKE_SOURCE_DIR} ${SDL_CFLAGS}
          ${PICTURE_FUZZ_SOURCES} ${PICTURE_FUZZ_HARNESS} ${SDL_LDFLAGS} -o ${PICTURE_FUZZ_EXE}
  DEPENDS ${PICTURE_FUZZ_SOURCES} ${PICTURE_FUZZ_HARNESS}
          ${CMAKE_SOURCE_DIR}/tests/fuzz/picture_checks.h ${CMAKE_SOURCE_DIR}/shell/bmp_check.h
          ${CMAKE_SOURCE_DIR}/render/render.h ${CMAKE_SOURCE_DIR}/render/pixel_ops.h
          ${CMAKE_SOURCE_DIR}/core/game_state.h ${CMAKE_SOURCE_DIR}/core/common.h
  COMMENT "Building the picture fuzzer with clang++"
  COMMAND_EXPAND_LISTS VERBATIM)
add_custom_target(picture_fuzz ALL DEPENDS ${PICTURE_FUZZ_EXE})
