# One CTest entry per test suite of a test program (gtest's own grouping), found when ctest runs.
# A process per test spent more time starting (loading its shared libraries, and under the
# sanitizers their runtime) than many tests take; a suite still fails on its own and names its
# failing tests in its output.
set(TB_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TBTestSuitesDiscover.cmake)

function(tb_test_suites exe)
  cmake_parse_arguments(A "" "WORKING_DIRECTORY" "ENVIRONMENT;ENVIRONMENT_MODIFICATION" ${ARGN})
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites_include.cmake)
  file(WRITE ${include_file}.in
    "set(TB_SUITES_PROGRAM [==[$<TARGET_FILE:${exe}>]==])\n"
    "set(TB_SUITES_LIST_FILE [==[${list_file}]==])\n"
    "set(TB_SUITES_WORKING_DIRECTORY [==[${A_WORKING_DIRECTORY}]==])\n"
    "set(TB_SUITES_ENVIRONMENT [==[${A_ENVIRONMENT}]==])\n"
    "set(TB_SUITES_ENVIRONMENT_MODIFICATION [==[${A_ENVIRONMENT_MODIFICATION}]==])\n"
    "include([==[${TB_TEST_SUITES_SCRIPT}]==])\n")
  file(GENERATE OUTPUT ${include_file} INPUT ${include_file}.in)
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
