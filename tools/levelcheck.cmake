# levelcheck: checks level files with the game's own loader and finds inputs
# that finish them (--solve); levelshot: the game's pictures of a level.
add_executable(levelcheck
  ${CMAKE_CURRENT_LIST_DIR}/levelcheck_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/levelcheck_scan.cpp
  ${CMAKE_CURRENT_LIST_DIR}/levelcheck_load.cpp
  ${CMAKE_CURRENT_LIST_DIR}/levelcheck_map.cpp
  ${CMAKE_CURRENT_LIST_DIR}/levelcheck_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/levelcheck_solve.cpp)
target_link_libraries(levelcheck PRIVATE game_core)
# Where the game's font is found when no font.bmp lies beside the levels.
target_compile_definitions(levelcheck PRIVATE LEVELCHECK_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
# An installed levelcheck finds the installed game's font: the data folder
# as seen from the folder levelcheck is installed in (tools/install.cmake).
if(DEFINED VORTEX_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${VORTEX_INSTALL_DATADIR}")
    set(levelcheck_installed_data "${VORTEX_INSTALL_DATADIR}")
  elseif(NOT IS_ABSOLUTE "${VORTEX_INSTALL_BINDIR}")
    file(RELATIVE_PATH levelcheck_installed_data
      "/prefix/${VORTEX_INSTALL_BINDIR}" "/prefix/${VORTEX_INSTALL_DATADIR}")
  endif()
  target_compile_definitions(levelcheck PRIVATE LEVELCHECK_INSTALLED_DATA="${levelcheck_installed_data}")
endif()

add_executable(levelshot ${CMAKE_CURRENT_LIST_DIR}/levelshot.cpp)
target_link_libraries(levelshot PRIVATE game_core)

# The test program runs the real levelcheck and levelshot. tools/ is read before tests/,
# so the path is handed to game_tests once the whole tree has been read.
function(levelcheck_wire_tests)
  if(TARGET game_tests)
    target_compile_definitions(game_tests PRIVATE LEVELCHECK_EXE="$<TARGET_FILE:levelcheck>"
      LEVELSHOT_EXE="$<TARGET_FILE:levelshot>")
    add_dependencies(game_tests levelcheck levelshot)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL levelcheck_wire_tests)
