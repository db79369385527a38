# The soak runner: the real game loop for many frames of random input.
add_executable(vortexroll_soak ${CMAKE_CURRENT_LIST_DIR}/soak.cpp)
target_link_libraries(vortexroll_soak PRIVATE game_core)
if(VORTEX_TESTS)
  # A short soak over the shipped levels; the long one is run by hand.
  add_test(NAME soak_short COMMAND vortexroll_soak ${CMAKE_SOURCE_DIR}/data 3000 7)
  set_tests_properties(soak_short PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy" TIMEOUT 300)
endif()
