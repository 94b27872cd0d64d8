chorlet_add_library(chorlet_controls SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/spectrum.cpp
  ${CMAKE_CURRENT_LIST_DIR}/meter_bands.cpp)
