set(TOVEK_CRASH_TEST_SOURCES
  crash_test.cpp
  crash_pending_test.cpp
  profiling_test.cpp
)
