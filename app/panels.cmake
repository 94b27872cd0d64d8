# The transport and position panels of the main window; the window's library
# (gui.cmake) compiles them together with the rest of the window sources.
set(CHORLET_PANEL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/button_panel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slider_panel.cpp)
