# The song harness plays through the engine, the whole render path of chorlet-render.
if(TARGET chorlet_engine)
  chorlet_add_fuzzer(fuzz_ims_song SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_ims_song.cpp
    LIBS chorlet_engine)
endif()
