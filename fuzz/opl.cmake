chorlet_add_fuzzer(fuzz_opl_chip SOURCES ${CMAKE_CURRENT_LIST_DIR}/fuzz_opl_chip.cpp LIBS chorlet_opl)
