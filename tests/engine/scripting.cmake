# Tests of the Lua scripting runtime.
set(TOVEK_SCRIPT_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/script_runtime_test.cpp
)
