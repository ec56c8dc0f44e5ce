# slm_add_test_suites(<target> [ENVIRONMENT <var=value>...])
#
# One CTest test per GoogleTest suite of a test program: CTest runs "<program> --gtest_filter=Suite.*".
# A suite whose name ends in "Long" plays minutes of real time: its test is labelled long and has a
# timeout of 900 s (scripts/test.sh leaves it out of runs outside CI unless SLM_LONG=1). Its high cost
# makes a parallel CTest start it first, so that it overlaps the rest instead of trailing them.
# Starting a test program costs far more here than most cases take (dynamic loading and fresh pages),
# so a process per suite rather than per case keeps the test stage short. The suites are listed when
# CTest starts, by running the program with --gtest_list_tests, so new suites need no reconfigure.
# Under AddressSanitizer each test runs through scripts/lsan-rerun.sh (see there why).
#
# Run with -P by CTest (SLM_SUITES_PROGRAM, SLM_SUITES_ENVIRONMENT, SLM_SUITES_OUTPUT): writes the
# add_test calls into SLM_SUITES_OUTPUT.

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED SLM_SUITES_OUTPUT)
  execute_process(COMMAND "${SLM_SUITES_PROGRAM}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE result ERROR_VARIABLE errors)
  set(script "")
  set(launcher "")
  if(SLM_SUITES_LAUNCHER)
    set(launcher "[=[${SLM_SUITES_LAUNCHER}]=]")
  endif()
  if(NOT result EQUAL 0)
    # A program that cannot even list its tests is one failing test.
    get_filename_component(name "${SLM_SUITES_PROGRAM}" NAME)
    string(APPEND script "add_test([=[${name}.ListTests]=] [=[${SLM_SUITES_PROGRAM}]=] --gtest_list_tests)\n")
  else()
    string(REPLACE "\n" ";" lines "${listing}")
    foreach(line IN LISTS lines)
      # Suite lines start in the first column and end in "." (a comment may follow).
      if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
        set(suite "${CMAKE_MATCH_1}")
        if(suite MATCHES "(^|/)DISABLED_")
          continue()
        endif()
        string(APPEND script "add_test([=[${suite}]=] ${launcher} [=[${SLM_SUITES_PROGRAM}]=] [=[--gtest_filter=${suite}.*]=])\n")
        if(suite MATCHES "Long$")
          string(APPEND script "set_tests_properties([=[${suite}]=] PROPERTIES LABELS long TIMEOUT 900 COST 100000)\n")
        endif()
        if(SLM_SUITES_ENVIRONMENT)
          string(APPEND script "set_tests_properties([=[${suite}]=] PROPERTIES ENVIRONMENT [=[${SLM_SUITES_ENVIRONMENT}]=])\n")
        endif()
      endif()
    endforeach()
  endif()
  # Written aside and renamed into place: two CTest runs of one tree (the long tests beside the
  # others) list the suites at the same time, and neither may read the other's half-written file.
  string(RANDOM LENGTH 12 suffix)
  file(WRITE "${SLM_SUITES_OUTPUT}.${suffix}" "${script}")
  file(RENAME "${SLM_SUITES_OUTPUT}.${suffix}" "${SLM_SUITES_OUTPUT}")
  return()
endif()

set(SLM_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(slm_add_test_suites target)
  cmake_parse_arguments(A "" "" "ENVIRONMENT" ${ARGN})
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(launcher "")
  if(SLM_SANITIZE OR SLM_FUZZ)
    set(launcher "${PROJECT_SOURCE_DIR}/scripts/lsan-rerun.sh")
  endif()
  file(GENERATE OUTPUT "${include}" CONTENT
"execute_process(COMMAND \"${CMAKE_COMMAND}\" -DSLM_SUITES_PROGRAM=$<TARGET_FILE:${target}>
                \"-DSLM_SUITES_ENVIRONMENT=${A_ENVIRONMENT}\" -DSLM_SUITES_OUTPUT=${output}
                \"-DSLM_SUITES_LAUNCHER=${launcher}\"
                -P \"${SLM_SUITES_SCRIPT}\")
include(\"${output}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
endfunction()
