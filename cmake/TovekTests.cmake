# Registers a GoogleTest program with CTest under one label. A normal build
# lists every test case on its own. A sanitizer build runs the program in a
# few shards instead: starting an instrumented process costs more than most
# tests do, so a process per test would spend the run starting processes.
set(TOVEK_SANITIZER_SHARDS 4)

function(tovek_gtests target label)
  if(TOVEK_SANITIZE)
    math(EXPR last "${TOVEK_SANITIZER_SHARDS} - 1")
    foreach(index RANGE 0 ${last})
      add_test(NAME ${target}.shard${index} COMMAND ${target})
      set_tests_properties(${target}.shard${index} PROPERTIES
        LABELS ${label}
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${TOVEK_SANITIZER_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
  else()
    gtest_discover_tests(${target} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
