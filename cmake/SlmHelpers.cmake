# slm_library(<name> [SOURCES ...] [DEPS ...] [PUBLIC_DEPS ...])
# One static library per subsystem. Includes name their library from src/ ("foundation/text/kvUTF8.h"),
# so src/ is the one include root of every library.
function(slm_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(A_PUBLIC_DEPS)
    target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS})
  endif()
  if(A_DEPS)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
  endif()
endfunction()

# slm_topic(<library>): the sources of the calling topic folder join the library.
function(slm_topic library)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  target_sources(${library} PRIVATE ${sources})
endfunction()

# Test code is mostly expectation macros: -O1 compiles it far faster than -O2 and the code under
# test keeps its own optimisation. Every test program compiles alike, so that they share one
# precompiled header.
function(slm_test_options name)
  # Under the sanitizers the test code compiles at -O0, in half the time of -O1: the cold
  # sanitizer builds of CI are mostly test code.
  if(SLM_SANITIZE OR SLM_TSAN OR SLM_FUZZ)
    target_compile_options(${name} PRIVATE -O0)
  else()
    target_compile_options(${name} PRIVATE -O1)
  endif()
  # The fuzzers follow the coverage of the libraries, not of the tests.
  if(SLM_FUZZ)
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  target_compile_definitions(${name} PRIVATE SLM_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                             SLM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# The sanitizers' exceptions for outside libraries, in every test program; compiled on their own so
# that the unity batches of the tests stay as they are.
function(slm_test_sanitizer_exceptions name)
  set(options ${PROJECT_SOURCE_DIR}/tests/support/SanitizerOptions.cpp)
  set_source_files_properties(${options} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_sources(${name} PRIVATE ${options})
endfunction()

# slm_test(<name> [SOURCES ...] [FOLDER <dir>] DEPS ... [OPTIMISED ...]): one test program per
# library, each suite a CTest test. FOLDER gathers every *Test.cpp of the folder's topic folders.
# tests/ is the include root of the test helpers ("support/TestSupport.h",
# "imaging/pixels/BitmapTestSupport.h").
# OPTIMISED names test sources whose own code computes references over many pixels: they compile at
# -O2 under the sanitizers too (outside the shared header, which is compiled at -O0 there). -O1
# leaves the small inline helpers as calls, and the linker may then pick their -O0 copies.
function(slm_test name)
  cmake_parse_arguments(A "" "FOLDER" "SOURCES;DEPS;OPTIMISED" ${ARGN})
  if(A_OPTIMISED AND (SLM_SANITIZE OR SLM_TSAN OR SLM_FUZZ))
    set_source_files_properties(${A_OPTIMISED} PROPERTIES COMPILE_OPTIONS -O2 SKIP_UNITY_BUILD_INCLUSION ON
                                SKIP_PRECOMPILE_HEADERS ON)
  endif()
  set(sources ${A_SOURCES})
  if(A_FOLDER)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${A_FOLDER}/*Test.cpp)
    list(APPEND sources ${found})
  endif()
  # A ThreadSanitizer build for some suites (SLM_TSAN_SUITES, a regular expression of suite name
  # beginnings) compiles only the test sources that define them: most of the test code would
  # otherwise be built for nothing.
  if(SLM_TSAN AND SLM_TSAN_SUITES)
    set(kept "")
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "Test\\.cpp$")
        list(APPEND kept ${source})
        continue()
      endif()
      if(IS_ABSOLUTE ${source})
        set(path ${source})
      else()
        set(path ${CMAKE_CURRENT_SOURCE_DIR}/${source})
      endif()
      file(STRINGS ${path} defined REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\((${SLM_TSAN_SUITES})")
      if(defined)
        list(APPEND kept ${source})
      endif()
    endforeach()
    set(sources ${kept})
  endif()
  add_executable(${name} ${sources})
  slm_test_sanitizer_exceptions(${name})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  slm_test_options(${name})
  # GoogleTest's headers are compiled once for all the test programs.
  if(NOT TARGET slm_test_pch)
    # A program like the tests, so that its header is compiled with their very options.
    file(WRITE ${CMAKE_BINARY_DIR}/slm_test_pch.cpp "int main() { return 0; }\n")
    add_executable(slm_test_pch ${CMAKE_BINARY_DIR}/slm_test_pch.cpp)
    set_target_properties(slm_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/support)
    target_link_libraries(slm_test_pch PRIVATE GTest::gtest GTest::gmock)
    slm_test_options(slm_test_pch)
    target_precompile_headers(slm_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <cstdint> <filesystem>
                              <functional> <memory> <string> <vector>)
  endif()
  target_precompile_headers(${name} REUSE_FROM slm_test_pch)
  slm_add_test_suites(${name} ENVIRONMENT "SLM_BUILD_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()
