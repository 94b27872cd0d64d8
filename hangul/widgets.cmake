# The wx drawing half of the Hangul fonts: HangulFontSet::drawText.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS core base)

chorlet_add_library(chorlet_hangul_wx SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/hangul_font_set_wx.cpp
  PUBLIC_LIBS chorlet_hangul ${wxWidgets_LIBRARIES})
target_include_directories(chorlet_hangul_wx SYSTEM PUBLIC ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(chorlet_hangul_wx PUBLIC ${wxWidgets_DEFINITIONS})
target_compile_options(chorlet_hangul_wx PUBLIC ${wxWidgets_CXX_FLAGS})
