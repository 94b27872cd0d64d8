# Project-wide build helpers.

set(CHORLET_WARNINGS -Wall -Wextra)

if(CHORLET_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(CHORLET_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT CHORLET_SANITIZE STREQUAL "")
  message(FATAL_ERROR "CHORLET_SANITIZE must be empty, address or thread")
endif()

# Fuzzing builds (clang only): every library gets libFuzzer's coverage and the
# sanitizers; only the harnesses in fuzz/ link the fuzzer's own main.
if(CHORLET_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "CHORLET_FUZZ needs clang: CC=clang-14 CXX=clang++-14")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# chorlet_add_library(NAME SOURCES... [LIBS libs...] [PUBLIC_LIBS libs...])
# A module library whose headers are included as "folder/header.h" from the top.
function(chorlet_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${CHORLET_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} PUBLIC ${ARG_PUBLIC_LIBS})
endfunction()

# chorlet_add_executable(NAME SOURCES... [LIBS libs...])
function(chorlet_add_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${CHORLET_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# chorlet_add_test(NAME SOURCES... [LIBS libs...] [GUI])
# One GoogleTest program registered with CTest. GUI tests carry the label "gui"
# and need a display (scripts/test runs them under xvfb-run).
function(chorlet_add_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${CHORLET_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ENVIRONMENT "SDL_AUDIODRIVER=dummy;CHORLET_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(ARG_GUI)
    set_tests_properties(${name} PROPERTIES LABELS gui)
    # The desktop libraries are not built with the sanitizers; their own
    # start-up leaks and unseen synchronisation are kept out of the reports.
    if(CHORLET_SANITIZE STREQUAL "address")
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/app_gui_lsan.supp")
    elseif(CHORLET_SANITIZE STREQUAL "thread")
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/app_gui_tsan.supp:detect_deadlocks=0")
    endif()
  endif()
endfunction()

# chorlet_add_benchmark(NAME SOURCES... [LIBS libs...])
function(chorlet_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${CHORLET_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
