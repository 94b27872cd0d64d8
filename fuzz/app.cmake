# The song harness plays through the engine, the whole render path of chorlet-render.
if(TARGET chorlet_engine)
  chorlet_add_fuzzer(fuzz_ims_song SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ims_song.cpp
    LIBS chorlet_engine)
  # A bank's timbres are played with a short song.
  chorlet_add_fuzzer(fuzz_instrument_bank SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_instrument_bank.cpp
    LIBS chorlet_engine)
  # Lyrics are shown through the callback's cue lookup, over a small song.
  chorlet_add_fuzzer(fuzz_iss_lyrics SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_iss_lyrics.cpp
    LIBS chorlet_engine)
endif()
