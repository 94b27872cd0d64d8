if(TARGET chorlet_oplscript)
  chorlet_add_test(test_oplscript SOURCES test_oplscript.cpp LIBS chorlet_oplscript)
  # The tool itself is run too, for its command line, exit status and output file.
  target_compile_definitions(test_oplscript PRIVATE OPLSCRIPT_PROGRAM="$<TARGET_FILE:chorlet-oplscript>")
  add_dependencies(test_oplscript chorlet-oplscript)
endif()
