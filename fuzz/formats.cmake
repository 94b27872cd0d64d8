chorlet_add_fuzzer(fuzz_instrument_bank SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_instrument_bank.cpp
  LIBS chorlet_formats)
