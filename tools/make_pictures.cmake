# make_pictures: draws the game's three pictures (data/*.bmp) from code. The
# drawing lives in a library so that the tests can check the committed
# pictures against it byte for byte. Plain C++: no SDL, no game_core.
add_library(picture_maker STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pictures_bmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pictures_font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pictures_paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pictures_texture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pictures_tiles.cpp)
target_include_directories(picture_maker PUBLIC ${CMAKE_SOURCE_DIR})
add_executable(make_pictures ${CMAKE_CURRENT_LIST_DIR}/make_pictures.cpp)
target_link_libraries(make_pictures PRIVATE picture_maker)
