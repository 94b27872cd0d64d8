# The player window's tests: real windows under a display (scripts/test runs
# them under Xvfb) with SDL's dummy sound driver.
if(CHORLET_GUI AND TARGET chorlet_gui)
  foreach(name IN ITEMS test_main_frame test_playlist test_play_thread)
    chorlet_add_test(${name} GUI
      SOURCES ${name}.cpp gui_test_support.cpp
      LIBS chorlet_gui chorlet_fixtures)
  endforeach()
  # The device stream is compared with what chorlet-render writes for a song.
  if(TARGET chorlet-render)
    target_compile_definitions(test_play_thread PRIVATE
      CHORLET_RENDER_PATH="$<TARGET_FILE:chorlet-render>")
    add_dependencies(test_play_thread chorlet-render)
  endif()
endif()
