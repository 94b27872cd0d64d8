# GHanLabel and the lyrics bar that carries it.
chorlet_add_library(chorlet_iss_viewer SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/g_han_label.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iss_viewer.cpp
  PUBLIC_LIBS chorlet_hangul_wx chorlet_bitmaps chorlet_art chorlet_engine)
