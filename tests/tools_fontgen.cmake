# Font generator pieces, and the generated fonts measured against Unifont.
if(TARGET chorlet_fontgen)
  chorlet_add_test(test_fontgen SOURCES test_fontgen.cpp LIBS chorlet_fontgen)
endif()
if(TARGET chorlet_fontcheck)
  chorlet_add_test(test_fontgen_fonts SOURCES test_fontgen_fonts.cpp LIBS chorlet_fontcheck)
  target_compile_definitions(test_fontgen_fonts PRIVATE
    CHORLET_FONT_DATA_DIR="${CHORLET_BUILD_DATA_DIR}"
    CHORLET_UNIFONT_HEX="${CHORLET_UNIFONT_HEX}")
  add_dependencies(test_fontgen_fonts chorlet_fonts)
endif()
