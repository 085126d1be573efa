set(TOVEK_SAVE_TEST_SOURCES
  locale_test.cpp
  save_test.cpp
)
