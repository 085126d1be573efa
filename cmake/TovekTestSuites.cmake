# Run by tovek_gtest_suites after its program is built: lists the program's
# test suites and writes one CTest test per suite into CTEST_FILE.
#   TEST_TARGET, TEST_EXECUTABLE, TEST_LABELS (";"-joined as "|"),
#   TEST_WORKING_DIR, CTEST_FILE
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${errors}")
endif()

# Case lines are indented; a suite line is "Name." with an optional comment
# ("# TypeParam = ..."), or "Prefix/Name." for instantiated suites.
string(REGEX REPLACE "\n[ \t][^\n]*" "" listing "\n${listing}")
string(REGEX MATCHALL "\n[A-Za-z_][A-Za-z0-9_/]*\\." suites "${listing}")
string(REPLACE "|" ";" labels "${TEST_LABELS}")
set(script "")
foreach(line IN LISTS suites)
  string(STRIP "${line}" suite)
  string(REGEX REPLACE "\\.$" "" suite "${suite}")
  set(name "${TEST_TARGET}.${suite}")
  string(APPEND script
    "add_test([==[${name}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${labels}]==]"
    " WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==])\n")
endforeach()
if(script STREQUAL "")
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no test suites")
endif()
file(WRITE "${CTEST_FILE}" "${script}")
