# Included by ctest: lists the program's suites (again only when the program is newer than the
# list) and adds one test per suite.
if(NOT EXISTS "${TB_SUITES_PROGRAM}")
  get_filename_component(tb_name "${TB_SUITES_PROGRAM}" NAME)
  add_test(${tb_name}_NOT_BUILT ${tb_name}_NOT_BUILT)
  return()
endif()
if(NOT EXISTS "${TB_SUITES_LIST_FILE}" OR "${TB_SUITES_PROGRAM}" IS_NEWER_THAN "${TB_SUITES_LIST_FILE}")
  execute_process(COMMAND "${TB_SUITES_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${TB_SUITES_WORKING_DIRECTORY}"
    OUTPUT_VARIABLE tb_listing RESULT_VARIABLE tb_result TIMEOUT 60)
  if(NOT tb_result EQUAL 0)
    # A program that cannot even list its tests fails as one test, with its output.
    get_filename_component(tb_name "${TB_SUITES_PROGRAM}" NAME)
    add_test(${tb_name}_LISTING "${TB_SUITES_PROGRAM}" --gtest_list_tests)
    return()
  endif()
  # Suites are the unindented lines ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."), their
  # tests the indented ones below. A suite becomes an entry with its first test that runs: one
  # of disabled tests only (a child process's helper) would pass without running anything.
  set(tb_out "")
  set(tb_suite "")
  string(REPLACE "\n" ";" tb_lines "${tb_listing}")
  foreach(tb_line IN LISTS tb_lines)
    if(tb_line MATCHES "^([^ #][^ ]*)\\.")
      set(tb_suite "${CMAKE_MATCH_1}")
      set(tb_added OFF)
      if(tb_suite MATCHES "^DISABLED_")
        set(tb_added ON)
      endif()
    elseif(tb_line MATCHES "^  ([^ #][^ ]*)" AND NOT tb_suite STREQUAL "" AND NOT tb_added)
      if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
        set(tb_added ON)
        string(APPEND tb_out "add_test([==[${tb_suite}]==] [==[${TB_SUITES_PROGRAM}]==] [==[--gtest_filter=${tb_suite}.*]==])\n"
          "set_tests_properties([==[${tb_suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TB_SUITES_WORKING_DIRECTORY}]==]"
          " ENVIRONMENT [==[${TB_SUITES_ENVIRONMENT}]==]"
          " ENVIRONMENT_MODIFICATION [==[${TB_SUITES_ENVIRONMENT_MODIFICATION}]==])\n")
      endif()
    endif()
  endforeach()
  file(WRITE "${TB_SUITES_LIST_FILE}" "${tb_out}")
endif()
include("${TB_SUITES_LIST_FILE}")
