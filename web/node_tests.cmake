# The platform-independent tests (level, simulation, render, pictures, the
# platform digests, frames and the main loop on the test clock) built for
# WebAssembly and run under Node.js, reading the source tree's files
# directly.
set(GTEST_SRC /usr/src/googletest/googletest)
add_library(gtest_web STATIC ${GTEST_SRC}/src/gtest-all.cc ${GTEST_SRC}/src/gtest_main.cc)
target_include_directories(gtest_web PUBLIC ${GTEST_SRC}/include PRIVATE ${GTEST_SRC})

# Every test file the desktop runs, as the desktop finds them, but those
# that start programs as processes, which Node.js cannot do here:
#   difficulty_test.cpp  runs the difficulty tool on level folders;
#   levelcheck_test.cpp  runs levelcheck, and the game under the SDL shim
#                        (tests/sdl_shim.c);
#   levelshot_test.cpp   runs levelshot;
#   startup_test.cpp     starts the real game with the SDL shim preloaded;
#   tool_files_test.cpp  runs every tool against hostile files and outputs.
# and render_rgb565_test.cpp, which holds the game's conversion to a 16-bit
# display to SDL's own blit: the page's SDL (web_sdl.cpp) makes 32-bit
# surfaces only, and its canvas is never a 16-bit display.
set(T ${CMAKE_SOURCE_DIR}/tests)
file(GLOB WEB_TEST_SOURCES CONFIGURE_DEPENDS ${T}/*_test.cpp)
list(REMOVE_ITEM WEB_TEST_SOURCES ${T}/difficulty_test.cpp ${T}/levelcheck_test.cpp ${T}/levelshot_test.cpp
  ${T}/startup_test.cpp ${T}/tool_files_test.cpp ${T}/render_rgb565_test.cpp)
add_executable(game_tests ${WEB_TEST_SOURCES} ${T}/support.cpp ${T}/test_platform.cpp)
# The picture tests draw the pictures again with the tool's own code.
set(PICTURES_DIR ${CMAKE_SOURCE_DIR}/tools/pictures)
add_library(picture_maker_web STATIC ${PICTURES_DIR}/bmp.cpp ${PICTURES_DIR}/font.cpp ${PICTURES_DIR}/paint.cpp
  ${PICTURES_DIR}/texture.cpp ${PICTURES_DIR}/tiles.cpp)
target_include_directories(picture_maker_web PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(game_tests PRIVATE picture_maker_web)
target_link_libraries(game_tests PRIVATE replay game_core platform_process gtest_web)
target_compile_definitions(game_tests PRIVATE
  SOURCE_DIR="${CMAKE_SOURCE_DIR}" TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}"
  TOOL_RUNNER="" GAME_EXE="" SDL_SHIM="")
# The tests' own platform (tests/test_platform.cpp) over the browser's SDL;
# files are the real ones under Node.js.
target_link_options(game_tests PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node)
include(GoogleTest)
gtest_discover_tests(game_tests WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 120)

# Four tests reach parts of SDL that the game never calls and the browser's
# SDL (web_sdl.cpp, web_bmp.cpp) therefore leaves out; they run on the
# desktop and are disabled here, by name, after the discovered tests load:
#   FontTest.FontPictureIsLockedForEachCall, RasterTest.TilePictureIsLockedForTheCall
#     set an RLE colour key (SDL_SetColorKey) to make the picture need locking;
#   RenderFrameTest.ShippedPicturesDrawnAndSaved saves the frame (SDL_SaveBMP);
#   PictureRegressionTest.EveryFoundAndCraftedPictureIsHandledSafely reads
#     pictures from memory (SDL_RWFromConstMem); the browser's reads files.
set(WEB_SKIPPED_TESTS
  FontTest.FontPictureIsLockedForEachCall RasterTest.TilePictureIsLockedForTheCall
  RenderFrameTest.ShippedPicturesDrawnAndSaved PictureRegressionTest.EveryFoundAndCraftedPictureIsHandledSafely)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/skipped_tests.cmake
  "set_tests_properties(${WEB_SKIPPED_TESTS} PROPERTIES DISABLED TRUE)\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/skipped_tests.cmake)
