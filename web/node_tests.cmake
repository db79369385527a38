# The platform-independent tests (level, simulation, render, the platform
# digests, frames and the main loop on the test clock) built for WebAssembly
# and run under Node.js, reading the source tree's files directly. Tests
# that start the game or the tools as processes, or need SDL's own blitter,
# stay with the desktop build.
set(GTEST_SRC /usr/src/googletest/googletest)
add_library(gtest_web STATIC ${GTEST_SRC}/src/gtest-all.cc ${GTEST_SRC}/src/gtest_main.cc)
target_include_directories(gtest_web PUBLIC ${GTEST_SRC}/include PRIVATE ${GTEST_SRC})

set(T ${CMAKE_SOURCE_DIR}/tests)
add_executable(game_tests
  ${T}/frame_test.cpp ${T}/game_e2e_test.cpp ${T}/level_fuzz_regressions_test.cpp
  ${T}/level_loader_test.cpp ${T}/levels_proven_test.cpp ${T}/platform_digest_test.cpp
  ${T}/coin_index_test.cpp ${T}/render_ball_test.cpp ${T}/render_pixel_test.cpp ${T}/render_steady_rand_test.cpp
  ${T}/render_steady_trig_test.cpp ${T}/render_tunnel_test.cpp ${T}/shell_controls_test.cpp
  ${T}/sim_golden_test.cpp ${T}/sim_replay_test.cpp ${T}/sim_scoring_test.cpp
  ${T}/sim_step_test.cpp ${T}/sim_walls_test.cpp ${T}/support.cpp ${T}/test_platform.cpp)
target_link_libraries(game_tests PRIVATE replay game_core platform_process gtest_web)
target_compile_definitions(game_tests PRIVATE
  SOURCE_DIR="${CMAKE_SOURCE_DIR}" TEST_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}"
  TOOL_RUNNER="" GAME_EXE="" SDL_SHIM="")
# The tests' own platform (tests/test_platform.cpp) over the browser's SDL;
# files are the real ones under Node.js.
target_link_options(game_tests PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node)
include(GoogleTest)
gtest_discover_tests(game_tests WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} DISCOVERY_TIMEOUT 120)
