# The Hangul label and the lyrics bar in a real window (Xvfb).
if(CHORLET_GUI AND TARGET chorlet_gui)
  chorlet_add_test(test_iss_viewer GUI SOURCES test_iss_viewer.cpp gui_test_support.cpp
    LIBS chorlet_iss_viewer chorlet_gui chorlet_fixtures)
endif()
