# Every test program gets tests/support/PrivateHome.cpp: a private HOME, the
# offscreen platform, the project root and the leak suppressions are set up
# inside the program, so `ctest -R <name>` (or the program run by hand) sees
# what the whole suite sees. It is compiled once (velotra_test_home) and its
# object linked whole into each program.
function(velotra_test_common name)
  target_link_libraries(${name} PRIVATE velotra_test_home velotra_test_support)
  target_compile_definitions(${name} PRIVATE VELOTRA_PROJECT_ROOT="${PROJECT_SOURCE_DIR}")
endfunction()

# velotra_test_objects(<name> SOURCES <files...> LIBS <targets...>)
# The support files that the test programs of one folder share, compiled
# once for all of them; each program links every object, as if the files
# were its own sources.
function(velotra_test_objects name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} OBJECT ${T_SOURCES})
  target_link_libraries(${name} PUBLIC ${T_LIBS} velotra_test_support)
  if(GTest::gtest IN_LIST T_LIBS)
    target_precompile_headers(${name} REUSE_FROM velotra_gtest_pch)
  endif()
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE VELOTRA_PROJECT_ROOT="${PROJECT_SOURCE_DIR}")
endfunction()

# velotra_listed_tests(<name> <split> <timeout>)
# Registers the parts of test program <name> with ctest, listed from the
# program once it is linked (cmake/TestEntries.cmake): <split> is suites,
# functions or rows; an empty <timeout> leaves ctest's own.
function(velotra_listed_tests name split timeout)
  set(listed ${CMAKE_CURRENT_BINARY_DIR}/${name}_entries.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    BYPRODUCTS ${listed}
    COMMAND ${CMAKE_COMMAND} -D TEST_EXECUTABLE=$<TARGET_FILE:${name}> -D TEST_TARGET=${name}
            -D TEST_WORKING_DIR=${PROJECT_SOURCE_DIR} -D TEST_ENVIRONMENT=QT_QPA_PLATFORM=offscreen
            -D TEST_TIMEOUT=${timeout} -D TEST_SPLIT=${split} -D CTEST_FILE=${listed}
            -P ${PROJECT_SOURCE_DIR}/cmake/TestEntries.cmake
    VERBATIM)
  set(include ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include}
    "if(EXISTS \"${listed}\")\n  include(\"${listed}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# velotra_gtest(<name> SOURCES <files...> LIBS <targets...>)
# A GoogleTest executable registered with ctest, one ctest entry per suite
# (<name>.<suite>): the cases of a suite run in one process.
function(velotra_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velotra_gtest_main GTest::gtest)
  target_precompile_headers(${name} REUSE_FROM velotra_gtest_pch)
  velotra_test_common(${name})
  # A suite holds several cases that each may start programs: more room
  # than ctest's default for one.
  velotra_listed_tests(${name} suites 1800)
endfunction()

# velotra_qtest(<name> SOURCES <files...> LIBS <targets...> [BY_FUNCTION|BY_ROW] [TIMEOUT <s>])
# A Qt Test executable (widgets), run offscreen, with the settings value
# types the program registers at start-up (tests/support/QtSettingsTypes.cpp).
# BY_FUNCTION registers one ctest entry per test function (<name>.<function>),
# BY_ROW one per data row (<name>.<function>:<row>), listed from the program
# once it is linked (velotra_listed_tests), for long programs whose
# parts can run side by side.
function(velotra_qtest name)
  cmake_parse_arguments(T "BY_FUNCTION;BY_ROW" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # A test's classes are all in its own file, which includes its moc file
  # (test_x.cpp, "test_x.moc"): moc makes it from that file alone. Given
  # the include path, as AUTOMOC gives it, moc reads every header the test
  # includes, seconds for each test, for the same output.
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc)
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(path ${src} ABSOLUTE)
    get_filename_component(stem ${src} NAME_WE)
    add_custom_command(OUTPUT ${dir}/${stem}.moc
      COMMAND Qt5::moc ${path} -o ${dir}/${stem}.moc
      DEPENDS ${path} Qt5::moc
      COMMENT "moc ${stem}.cpp for ${name}"
      VERBATIM)
    target_sources(${name} PRIVATE ${dir}/${stem}.moc)
  endforeach()
  target_include_directories(${name} PRIVATE ${dir})
  target_link_libraries(${name} PRIVATE ${T_LIBS} velotra_qt_settings_types Qt5::Test Qt5::Gui)
  velotra_test_common(${name})
  if(T_BY_FUNCTION OR T_BY_ROW)
    set(split functions)
    if(T_BY_ROW)
      set(split rows)
    endif()
    velotra_listed_tests(${name} ${split} "${T_TIMEOUT}")
  else()
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
    # A fresh build has no record of how long tests take, and ctest starts
    # them in the order of their cost: the widget programs, which take
    # longer than most GoogleTest suites, before them.
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTEST_FUNCTION_TIMEOUT=1800000"
      COST 20)
    if(T_TIMEOUT)
      set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
    endif()
  endif()
endfunction()

# velotra_bench(<name> SOURCES <files...> LIBS <targets...>)
# A Google Benchmark program; built with the tree, never run by ctest.
function(velotra_bench name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} benchmark::benchmark benchmark::benchmark_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# velotra_gtest_folder(<prefix> LIBS <targets...>)
# One GoogleTest program per test_*.cpp file of the calling folder, so that
# suites can be added without touching this file.
function(velotra_gtest_folder prefix)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support_*.cpp)
  set(objects)
  if(support)
    velotra_test_objects(${prefix}_test_objects SOURCES ${support} LIBS ${T_LIBS} GTest::gtest)
    set(objects ${prefix}_test_objects)
  endif()
  foreach(f IN LISTS files)
    get_filename_component(stem ${f} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    velotra_gtest(${prefix}_${stem}_tests SOURCES ${f} LIBS ${T_LIBS} ${objects})
    target_include_directories(${prefix}_${stem}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  endforeach()
endfunction()

# velotra_bench_folder(<prefix> LIBS <targets...>)
# One benchmark program per bench_*.cpp file of the calling folder.
function(velotra_bench_folder prefix)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench_*.cpp)
  foreach(f IN LISTS files)
    get_filename_component(stem ${f} NAME_WE)
    string(REGEX REPLACE "^bench_" "" stem ${stem})
    velotra_bench(${prefix}_${stem}_bench SOURCES ${f} LIBS ${T_LIBS})
  endforeach()
endfunction()
