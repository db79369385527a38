# What a release carries beside the game: the version in the tools, the
# level tools under names of their own, the AppStream metainfo, the licence
# and the news. Included by tools/install/CMakeLists.txt, which sets the folders.

# The desktop entry and the metainfo are named after this reverse-DNS id, as
# software centres expect; the icon keeps the plain name "vortexroll".
set(VORTEX_APP_ID "org.vortexroll.vortexroll")
set(VORTEX_VERSION "${PROJECT_VERSION}")

configure_file(${VORTEX_INSTALL_TEMPLATES}/vortexroll.metainfo.xml.in
  ${CMAKE_CURRENT_BINARY_DIR}/${VORTEX_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${VORTEX_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/NEWS.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Everything `cmake --install` takes from the build, and nothing else: the
# Debian package and the reproducibility check build only this.
add_custom_target(vortexroll_installed)
add_dependencies(vortexroll_installed vortexroll)

# The tools are defined by their own files, which may be read after this
# one: once every file has been read, each is given the version and is
# installed under a name that no other package's tool could take.
function(vortex_release_tools)
  foreach(target vortexroll_icons tool_pictures)
    if(TARGET ${target})
      add_dependencies(vortexroll_installed ${target})
    endif()
  endforeach()
  foreach(tool levelcheck levelshot difficulty)
    if(TARGET ${tool})
      # Called in the top folder, where the project's version is known.
      target_compile_definitions(${tool} PRIVATE VORTEX_VERSION="${PROJECT_VERSION}")
      install(PROGRAMS $<TARGET_FILE:${tool}> DESTINATION ${VORTEX_INSTALL_BINDIR}
        RENAME vortexroll-${tool})
      add_dependencies(vortexroll_installed ${tool})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vortex_release_tools)
