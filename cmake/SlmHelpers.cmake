# slm_library(<name> SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# One static library per subsystem; its folder is the include root of its headers.
function(slm_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  if(A_PUBLIC_DEPS)
    target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS})
  endif()
  if(A_DEPS)
    target_link_libraries(${name} PRIVATE ${A_DEPS})
  endif()
endfunction()

# slm_test(<name> SOURCES ... DEPS ...): one test program per subsystem, each case a CTest test.
function(slm_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE SLM_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                             SLM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "SLM_BUILD_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()
