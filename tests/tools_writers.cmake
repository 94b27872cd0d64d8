chorlet_add_test(test_writers SOURCES test_writers.cpp LIBS chorlet_writers)
