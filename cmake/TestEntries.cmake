# Run after a test program is linked: lists its parts and writes one ctest
# entry per part, so that ctest runs the parts of a program side by side and
# `ctest -R` picks one. The parts are
#   TEST_SPLIT=functions  each Qt Test function     (<program>.<function>)
#   TEST_SPLIT=rows       each Qt Test data row     (<program>.<function>:<row>)
#   TEST_SPLIT=suites     each GoogleTest suite     (<program>.<suite>)
# Each entry runs the program with that part alone, as `program function`,
# `program function:row` or `program --gtest_filter=suite.*` does by hand.
# A GoogleTest suite's cases share one process: one start of a sanitized
# program per suite instead of per case.
#
# Variables: TEST_EXECUTABLE, TEST_TARGET, TEST_WORKING_DIR, TEST_ENVIRONMENT,
# TEST_TIMEOUT (empty for ctest's own), TEST_SPLIT, CTEST_FILE. ctest's
# timeout is the one that counts: Qt Test's own five minutes per function
# would stop a function of many program starts on a busy two-core machine.
if(TEST_SPLIT STREQUAL "rows")
  set(option -datatags)
elseif(TEST_SPLIT STREQUAL "suites")
  set(option --gtest_list_tests)
else()
  set(option -functions)
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          "${TEST_EXECUTABLE}" ${option}
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 120)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} ${option} failed (${status}):\n${listing}\n${errors}")
endif()

set(parts "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  if(TEST_SPLIT STREQUAL "rows")
    # "<class> <function>" or "<class> <function> <row>"
    if(line MATCHES "^[A-Za-z_][A-Za-z0-9_]* ([A-Za-z_][A-Za-z0-9_]*)( (.*))?$")
      if(CMAKE_MATCH_3 STREQUAL "")
        list(APPEND parts "${CMAKE_MATCH_1}")
      else()
        list(APPEND parts "${CMAKE_MATCH_1}:${CMAKE_MATCH_3}")
      endif()
    endif()
  elseif(TEST_SPLIT STREQUAL "suites")
    # "<suite>." (or "<suite>.  # TypeParam = ...") at the start of a line;
    # the cases follow indented.
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
      list(APPEND parts "${CMAKE_MATCH_1}")
    endif()
  elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)\\(\\)$")
    list(APPEND parts "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT parts)
  message(FATAL_ERROR "${TEST_EXECUTABLE} ${option} lists no tests:\n${listing}")
endif()

set(script "")
foreach(part IN LISTS parts)
  set(name "${TEST_TARGET}.${part}")
  if(TEST_SPLIT STREQUAL "suites")
    set(argument "--gtest_filter=${part}.*")
    # The program says 77 when every case of the suite skipped.
    set(extra " SKIP_RETURN_CODE 77")
    set(environment "${TEST_ENVIRONMENT}")
  else()
    set(argument "${part}")
    # Each function starts the program many times: started early, so that
    # none of them is the last to end.
    set(extra " COST 40")
    set(environment "${TEST_ENVIRONMENT};QTEST_FUNCTION_TIMEOUT=1800000")
  endif()
  string(APPEND script "add_test([=[${name}]=] [=[${TEST_EXECUTABLE}]=] [=[${argument}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${TEST_WORKING_DIR}]=]"
    " ENVIRONMENT [=[${environment}]=]${extra}")
  if(TEST_TIMEOUT)
    string(APPEND script " TIMEOUT ${TEST_TIMEOUT}")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
