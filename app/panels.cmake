# The transport and position panels of the main window; the window's library
# (gui.cmake) compiles them together with the rest of the window sources.
set(CHORLET_PANEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/button_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slider_panel.cpp)

# Their art is drawn at build time. The tools folder may come later or not at
# all in a narrowed build, so it is added from here under its own binary dir.
if(NOT TARGET chorlet_art)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/artgen ${CMAKE_BINARY_DIR}/artgen)
endif()

# The controls folder is configured after this one, so the window library is
# linked with the panels' libraries once every folder has been read.
function(chorlet_link_panel_libraries)
  if(TARGET chorlet_gui AND TARGET chorlet_controls_wx AND TARGET chorlet_art)
    target_link_libraries(chorlet_gui PUBLIC chorlet_controls_wx chorlet_art)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL chorlet_link_panel_libraries)
