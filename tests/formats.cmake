# The fixture builder writes small bank, song and lyrics files for the tests.
chorlet_add_library(chorlet_fixtures SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixture_builder.cpp
  PUBLIC_LIBS chorlet_writers chorlet_driver)
target_include_directories(chorlet_fixtures PUBLIC ${CMAKE_CURRENT_LIST_DIR})
