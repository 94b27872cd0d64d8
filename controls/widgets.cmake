# The skinned bitmap controls, on wxWidgets.
find_package(wxWidgets REQUIRED COMPONENTS core base)

chorlet_add_library(chorlet_controls_wx SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/g_button.cpp
  ${CMAKE_CURRENT_LIST_DIR}/g_slider.cpp)
# Callers include the controls' headers, so they get wx's flags too.
target_include_directories(chorlet_controls_wx SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(chorlet_controls_wx PUBLIC ${wxWidgets_DEFINITIONS})
target_compile_options(chorlet_controls_wx PUBLIC ${wxWidgets_CXX_FLAGS})
target_link_libraries(chorlet_controls_wx PUBLIC ${wxWidgets_LIBRARIES})
