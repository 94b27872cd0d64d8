chorlet_add_fuzzer(fuzz_hangul_code SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_hangul_code.cpp
  LIBS chorlet_hangul)
chorlet_add_fuzzer(fuzz_hangul_font SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_hangul_font.cpp
  LIBS chorlet_hangul)
