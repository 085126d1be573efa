set(TOVEK_KIND_TEST_SOURCES
  node_kinds_test.cpp
  node_registry_test.cpp
)
