# The player window's tests: real windows under a display (scripts/test runs
# them under Xvfb) with SDL's dummy sound driver.
if(CHORLET_GUI AND TARGET chorlet_gui)
  foreach(name IN ITEMS test_main_frame test_playlist test_play_thread)
    chorlet_add_test(${name} GUI
      SOURCES ${name}.cpp gui_test_support.cpp
      LIBS chorlet_gui chorlet_fixtures)
    if(CHORLET_SANITIZE STREQUAL "address")
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/app_gui_lsan.supp")
    elseif(CHORLET_SANITIZE STREQUAL "thread")
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/app_gui_tsan.supp:detect_deadlocks=0")
    endif()
  endforeach()
  # The device stream is compared with what chorlet-render writes for a song.
  if(TARGET chorlet-render)
    target_compile_definitions(test_play_thread PRIVATE
      CHORLET_RENDER_PATH="$<TARGET_FILE:chorlet-render>")
    add_dependencies(test_play_thread chorlet-render)
  endif()
endif()
