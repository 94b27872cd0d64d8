# HangulFontSet::drawText on a real wx device context (needs a display).
if(CHORLET_GUI AND TARGET chorlet_hangul_wx)
  chorlet_add_test(test_hangul_draw_text SOURCES test_hangul_draw_text.cpp LIBS chorlet_hangul_wx GUI)
endif()
