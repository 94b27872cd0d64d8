# The LED meter strip in a real window (Xvfb).
if(CHORLET_GUI AND TARGET chorlet_gui)
  chorlet_add_test(test_peak_meter GUI SOURCES test_peak_meter.cpp gui_test_support.cpp
    LIBS chorlet_meter chorlet_gui chorlet_fixtures)
endif()
