# The fixture builder writes small bank, song and lyrics files for the tests.
chorlet_add_library(chorlet_fixtures SOURCES ${CMAKE_CURRENT_LIST_DIR}/fixture_builder.cpp
  PUBLIC_LIBS chorlet_writers chorlet_driver)
target_include_directories(chorlet_fixtures PUBLIC ${CMAKE_CURRENT_LIST_DIR})

chorlet_add_test(test_instrument_bank SOURCES test_instrument_bank.cpp LIBS chorlet_formats chorlet_fixtures)
chorlet_add_test(test_ims_song SOURCES test_ims_song.cpp LIBS chorlet_formats chorlet_fixtures)
chorlet_add_test(test_ims_sequencer SOURCES test_ims_sequencer.cpp LIBS chorlet_formats chorlet_fixtures)
chorlet_add_test(test_iss_lyrics SOURCES test_iss_lyrics.cpp LIBS chorlet_formats chorlet_fixtures)
