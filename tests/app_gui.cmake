# The player window's tests: real windows under a display (scripts/test runs
# them under Xvfb) with SDL's dummy sound driver.
if(CHORLET_GUI AND TARGET chorlet_gui)
  foreach(name IN ITEMS test_main_frame test_playlist test_play_thread)
    chorlet_add_test(${name} GUI
      SOURCES ${name}.cpp gui_test_support.cpp
      LIBS chorlet_gui chorlet_fixtures)
  endforeach()
endif()
