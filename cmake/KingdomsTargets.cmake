# Helpers that give every folder the same shape: one library, one test program, one ctest label.

set(KINGDOMS_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough -Werror)
# At -O3 (the Release build of the benchmarks) g++ 12 inlines deep enough into the standard
# library to report false null dereferences, overlapping copies and out-of-bounds copies inside
# std::vector<bool>, std::string and std::copy; they stay warnings there. The other builds keep every warning an error.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND KINGDOMS_WARNINGS -Wno-error=null-dereference -Wno-error=restrict -Wno-error=array-bounds
       -Wno-error=stringop-overflow)
endif()

# kingdoms_library(<name> SOURCES ... [DEPS ...])
# Defines the library kingdoms_<name>; headers are included as "folder/file.h" from src/.
function(kingdoms_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(kingdoms_${name} STATIC ${ARG_SOURCES})
  target_include_directories(kingdoms_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(kingdoms_${name} PRIVATE ${KINGDOMS_WARNINGS})
  target_link_libraries(kingdoms_${name} PUBLIC ${ARG_DEPS})
endfunction()

# kingdoms_tests(<label> SOURCES ... [THREADED ...] [DEPS ...])
# Builds <label>_tests from SOURCES and, when given, <label>_threaded_tests from THREADED.
# Every test case becomes a ctest entry labelled <label>; threaded ones are labelled
# <label>_threaded, so that both `ctest -L <label>` and `ctest -L threaded` (label arguments are
# regular expressions) select them. scripts/sanitize runs the threaded ones under ThreadSanitizer.
function(kingdoms_tests label)
  cmake_parse_arguments(ARG "" "" "SOURCES;THREADED;DEPS" ${ARGN})
  include(GoogleTest)
  foreach(kind IN ITEMS plain threaded)
    if(kind STREQUAL "plain")
      set(sources ${ARG_SOURCES})
      set(target ${label}_tests)
      set(test_label ${label})
    else()
      set(sources ${ARG_THREADED})
      set(target ${label}_threaded_tests)
      set(test_label ${label}_threaded)
    endif()
    if(NOT sources)
      continue()
    endif()
    add_executable(${target} ${sources})
    # GCC 12 reports false null dereferences at -O2 inside inlined standard containers, which
    # tests copy freely; the libraries keep the warning.
    target_compile_options(${target} PRIVATE ${KINGDOMS_WARNINGS} -Wno-null-dereference)
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${target}
      PROPERTIES LABELS ${test_label}
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endfunction()
