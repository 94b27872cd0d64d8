# The displays that follow the sound, through the real thread and callback (Xvfb,
# SDL dummy driver).
if(CHORLET_GUI AND TARGET chorlet_gui)
  chorlet_add_test(test_display_updates GUI SOURCES test_display_updates.cpp gui_test_support.cpp
    LIBS chorlet_gui chorlet_fixtures)
endif()
