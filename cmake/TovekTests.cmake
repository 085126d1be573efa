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

# Registers a GoogleTest program whose cases share a costly set-up per suite
# (a window, fonts) with CTest as one test per suite, "<target>.<Suite>", run
# as `<target> --gtest_filter=<Suite>.*`: a suite starts one process and opens
# its window once instead of once per case. The suites are listed from the
# program after each build, as gtest_discover_tests lists cases. Extra
# arguments are more labels.
set(TOVEK_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TovekTestSuites.cmake")

function(tovek_gtest_suites target label)
  set(labels ${label} ${ARGN})
  string(REPLACE ";" "|" labels "${labels}")
  set(ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "TEST_TARGET=${target}" -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_LABELS=${labels}" -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "CTEST_FILE=${ctest_file}" -P "${TOVEK_TEST_SUITES_SCRIPT}"
    BYPRODUCTS "${ctest_file}"
    VERBATIM)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(WRITE "${include_file}"
    "if(EXISTS \"${ctest_file}\")\n"
    "  include(\"${ctest_file}\")\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
