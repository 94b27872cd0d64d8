# The LED meter strip with its repeat-mode menu.
chorlet_add_library(chorlet_meter SOURCES ${CMAKE_CURRENT_LIST_DIR}/peak_meter.cpp
  PUBLIC_LIBS chorlet_controls chorlet_controls_wx chorlet_bitmaps chorlet_art chorlet_state)
