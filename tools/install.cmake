# Installing like a Linux game: the program in a private folder, its levels
# and pictures in share/games, a launcher in games/ that starts it from
# there, a desktop entry, icons drawn by make_icon, and a manual page. The
# tests install into a scratch prefix and start the installed game.
include(GNUInstallDirs)

# Where things go, relative to the prefix (or absolute). Packagers set these
# on the cmake command line; the manual page, the launcher and the desktop
# entry follow them.
set(VORTEX_INSTALL_BINDIR "games" CACHE STRING
  "Folder of the vortexroll launcher and of levelcheck")
set(VORTEX_INSTALL_LIBEXECDIR "lib/games/vortexroll" CACHE STRING
  "Private folder of the game program, which players start through the launcher")
set(VORTEX_INSTALL_DATADIR "share/games/vortexroll" CACHE STRING
  "Folder of the levels and pictures; the launcher starts the game in it")

set(VORTEX_INSTALL_TEMPLATES ${CMAKE_CURRENT_LIST_DIR}/install)

# --- Icons, drawn from the floor tiles at build time ---

add_executable(make_icon ${CMAKE_CURRENT_LIST_DIR}/make_icon.cpp)
target_link_libraries(make_icon PRIVATE PkgConfig::SDL)

# The glob, unlike a plain path, makes the build configure itself again when
# the tile picture appears, so a checkout without pictures still builds.
file(GLOB VORTEX_ICON_TILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/tiles2.bmp)
set(VORTEX_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
set(VORTEX_ICON_SIZES 32 48 64 128)
if(VORTEX_ICON_TILES)
  set(icon_files ${VORTEX_ICON_DIR}/vortexroll.svg)
  foreach(size ${VORTEX_ICON_SIZES})
    list(APPEND icon_files ${VORTEX_ICON_DIR}/vortexroll-${size}.png)
  endforeach()
  add_custom_command(OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VORTEX_ICON_DIR}
    COMMAND make_icon ${VORTEX_ICON_TILES} ${VORTEX_ICON_DIR}
    DEPENDS make_icon ${VORTEX_ICON_TILES}
    COMMENT "Drawing the desktop icons from tiles2.bmp"
    VERBATIM)
  add_custom_target(vortexroll_icons ALL DEPENDS ${icon_files})
  foreach(size ${VORTEX_ICON_SIZES})
    install(FILES ${VORTEX_ICON_DIR}/vortexroll-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
      RENAME vortexroll.png)
  endforeach()
  install(FILES ${VORTEX_ICON_DIR}/vortexroll.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
else()
  message(STATUS "data/tiles2.bmp is not there yet: no icons until it is")
endif()

# --- Program, data, launcher, desktop entry, manual page ---

# Levels and pictures are globbed and the paths filled in at install time.
configure_file(${VORTEX_INSTALL_TEMPLATES}/install-files.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/install-files.cmake @ONLY)
install(SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/install-files.cmake)
install(TARGETS vortexroll RUNTIME DESTINATION ${VORTEX_INSTALL_LIBEXECDIR})

# levelcheck is defined by its own tools/*.cmake, which may be included after
# this file; the check waits until every tool file has been read.
function(vortex_install_levelcheck)
  if(TARGET levelcheck)
    install(TARGETS levelcheck RUNTIME DESTINATION ${VORTEX_INSTALL_BINDIR})
  endif()
endfunction()
cmake_language(DEFER CALL vortex_install_levelcheck)

# --- Tests: one staged install, then checks of what it holds ---

if(VORTEX_TESTS)
  # add_test is ignored in a folder where testing is not enabled, and the
  # top level enables it only after the tools are read.
  enable_testing()
  set(install_test sh ${VORTEX_INSTALL_TEMPLATES}/install-test.sh)
  set(install_test_args ${CMAKE_CURRENT_BINARY_DIR}/install-test ${CMAKE_COMMAND}
    ${CMAKE_BINARY_DIR} ${VORTEX_INSTALL_BINDIR} ${VORTEX_INSTALL_LIBEXECDIR}
    ${VORTEX_INSTALL_DATADIR} ${CMAKE_INSTALL_DATAROOTDIR} ${CMAKE_INSTALL_MANDIR}
    ${CMAKE_SOURCE_DIR}/data $<TARGET_FILE:make_icon> ${CMAKE_CROSSCOMPILING_EMULATOR})
  foreach(step stage launch desktop manual icons clean)
    add_test(NAME install_${step} COMMAND ${install_test} ${step} ${install_test_args})
  endforeach()
  set_tests_properties(install_stage PROPERTIES FIXTURES_SETUP vortex_installed)
  set_tests_properties(install_launch install_desktop install_manual install_icons
    PROPERTIES FIXTURES_REQUIRED vortex_installed)
  set_tests_properties(install_clean PROPERTIES FIXTURES_CLEANUP vortex_installed)
endif()
