# The skinned controls, driven by synthesized events in real windows (Xvfb).
if(CHORLET_GUI AND TARGET chorlet_controls_wx)
  chorlet_add_test(test_g_button SOURCES test_g_button.cpp wx_test_env.cpp LIBS chorlet_controls_wx GUI)
  chorlet_add_test(test_g_slider SOURCES test_g_slider.cpp wx_test_env.cpp LIBS chorlet_controls_wx GUI)
endif()
