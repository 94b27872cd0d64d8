# The transport and position strips inside the real main window (Xvfb, SDL's
# dummy sound driver), and their embedded art.
if(CHORLET_GUI AND TARGET chorlet_gui AND EXISTS ${CMAKE_CURRENT_LIST_DIR}/gui_test_support.cpp)
  foreach(name IN ITEMS test_button_panel test_slider_panel)
    chorlet_add_test(${name} GUI
      SOURCES ${name}.cpp gui_test_support.cpp
      LIBS chorlet_gui chorlet_fixtures)
  endforeach()
endif()
