# Turns a GoogleTest executable's cases into one ctest entry per test suite: every case
# still runs, in the process of its suite, instead of a process of its own (a sanitized
# test process takes over a second of CPU to start, more than most cases take to run).
#
# Run by ctest before the tests (see lunor_add_gtest_suites in tests/CMakeLists.txt):
#   cmake -DEXE=... -DOUT=... -DLABELS=... -DTIMEOUT=... -DENVIRONMENT=... -P gtest_suites.cmake
# writes OUT, a ctest script with an add_test and a set_tests_properties per suite.

execute_process(
  COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result
  TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "listing the cases of ${EXE} failed (${result}):\n${errors}")
endif()

# The listing: a suite name ending in "." at the start of a line (perhaps followed by
# a "  # TypeParam = ..." note), then its cases indented by two spaces.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
# A suite's cost is its number of cases, so that ctest starts the larger suites first
# and a long one does not run alone at the end.
set(script "")
set(cases 0)
set(suite "")
macro(add_suite)
  if(suite)
    string(APPEND script
      "add_test([==[${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES LABELS [==[${LABELS}]==] TIMEOUT ${TIMEOUT}"
      " COST ${suite_cases} ENVIRONMENT [==[${ENVIRONMENT}]==])\n")
  endif()
endmacro()
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    add_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(suite_cases 0)
  elseif(line MATCHES "^  [^ ]" AND suite)
    math(EXPR cases "${cases} + 1")
    math(EXPR suite_cases "${suite_cases} + 1")
  endif()
endforeach()
add_suite()
file(WRITE "${OUT}" "# ${cases} cases of ${EXE}, one entry per suite\n${script}")
