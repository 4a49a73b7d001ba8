include(GoogleTest)

# Every test program gets tests/support/PrivateHome.cpp: a private HOME, the
# offscreen platform, the project root and the leak suppressions are set up
# inside the program, so `ctest -R <name>` (or the program run by hand) sees
# what the whole suite sees.
function(velotra_test_common name)
  target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/PrivateHome.cpp)
  target_link_libraries(${name} PRIVATE velotra_test_support)
  target_compile_definitions(${name} PRIVATE VELOTRA_PROJECT_ROOT="${PROJECT_SOURCE_DIR}")
endfunction()

# velotra_gtest(<name> SOURCES <files...> LIBS <targets...>)
# A GoogleTest executable registered with ctest, one ctest entry per test case.
function(velotra_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  velotra_test_common(${name})
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# velotra_qtest(<name> SOURCES <files...> LIBS <targets...>)
# A Qt Test executable (widgets), run offscreen, with the settings value
# types the program registers at start-up (tests/support/QtSettingsTypes.cpp).
function(velotra_qtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/QtSettingsTypes.cpp)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} Qt5::Test Qt5::Gui)
  velotra_test_common(${name})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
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
  foreach(f IN LISTS files)
    get_filename_component(stem ${f} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    velotra_gtest(${prefix}_${stem}_tests SOURCES ${f} ${support} LIBS ${T_LIBS})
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
