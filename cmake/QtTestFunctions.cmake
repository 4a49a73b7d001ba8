# Run after a Qt Test program is linked: lists its test functions (or, with
# TEST_SPLIT=rows, each data row of its data-driven functions) and writes one
# ctest entry per function (<program>.<function>) or per row
# (<program>.<function>:<row>), so that ctest can run the parts of a long
# program side by side. Each entry runs the program with that part alone, as
# `program function` or `program function:row` does by hand.
#
# Variables: TEST_EXECUTABLE, TEST_TARGET, TEST_WORKING_DIR, TEST_ENVIRONMENT,
# TEST_TIMEOUT (empty for ctest's own), TEST_SPLIT (functions or rows),
# CTEST_FILE. ctest's timeout is the one that counts: Qt Test's own five
# minutes per function would stop a function of many program starts on a
# busy two-core machine.
if(TEST_SPLIT STREQUAL "rows")
  set(option -datatags)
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
  string(APPEND script "add_test([=[${name}]=] [=[${TEST_EXECUTABLE}]=] [=[${part}]=])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [=[${TEST_WORKING_DIR}]=]"
    " ENVIRONMENT [=[${TEST_ENVIRONMENT};QTEST_FUNCTION_TIMEOUT=1800000]=]")
  if(TEST_TIMEOUT)
    string(APPEND script " TIMEOUT ${TEST_TIMEOUT}")
  endif()
  string(APPEND script ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
