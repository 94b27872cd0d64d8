# The desktop player: main window, play thread, playlist and drop target on
# wxWidgets, sound through SDL2. chorlet_gui holds every window source so the
# GUI tests link the same code as the program.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS aui core base)
find_package(SDL2 REQUIRED)

chorlet_add_library(chorlet_gui SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_app.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_frame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_frame_art.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_reporter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/play_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sdl_audio.cpp
  ${CMAKE_CURRENT_LIST_DIR}/song_search.cpp
  ${CHORLET_PANEL_SOURCES}
  PUBLIC_LIBS chorlet_engine chorlet_state chorlet_bitmaps chorlet_controls chorlet_meter chorlet_iss_viewer SDL2::SDL2 ${wxWidgets_LIBRARIES})
target_include_directories(chorlet_gui SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(chorlet_gui PUBLIC ${wxWidgets_DEFINITIONS})
target_compile_options(chorlet_gui PUBLIC ${wxWidgets_CXX_FLAGS})
# The panels draw with the skinned controls; that module is configured after
# this one, so its target is linked by name.
if("controls" IN_LIST CHORLET_MODULES)
  target_link_libraries(chorlet_gui PUBLIC chorlet_controls_wx)
endif()

chorlet_add_executable(chorlet SOURCES ${CMAKE_CURRENT_LIST_DIR}/main.cpp LIBS chorlet_gui)
