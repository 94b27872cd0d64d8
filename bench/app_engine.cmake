# The engine tests build their songs with the file writers of tools/.
if(NOT TARGET chorlet_engine OR NOT TARGET chorlet_writers)
  return()
endif()
chorlet_add_benchmark(bench_engine SOURCES bench_engine.cpp LIBS chorlet_engine chorlet_writers)
