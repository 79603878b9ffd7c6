# Run with cmake -P: the suite discovery on a planted test program's listing. Every suite with a
# test that runs becomes one CTest entry; suites of disabled tests only (a child process's
# helper) and disabled suites become none, as they would pass without running anything.
set(tb_dir "${CMAKE_CURRENT_BINARY_DIR}/TBTestSuitesDiscoverTests")
file(REMOVE_RECURSE "${tb_dir}")
file(MAKE_DIRECTORY "${tb_dir}")
file(WRITE "${tb_dir}/listing.txt"
  "Plain.\n"
  "  First\n"
  "  Second\n"
  "HelperChild.\n"
  "  DISABLED_Run\n"
  "  DISABLED_Other\n"
  "Mixed.\n"
  "  DISABLED_Helper\n"
  "  Runs\n"
  "DISABLED_Suite.\n"
  "  Anything\n"
  "Typed/0.  # TypeParam = int\n"
  "  Works\n"
  "Values/Param.\n"
  "  DISABLED_Slow/0  # GetParam() = 1\n"
  "  Fast/0  # GetParam() = 1\n"
  "LastHelperChild.\n"
  "  DISABLED_Only\n")
file(WRITE "${tb_dir}/program" "#!/bin/sh\ncat '${tb_dir}/listing.txt'\n")
file(CHMOD "${tb_dir}/program" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# What the discovery adds, in order.
set(tb_entries "")
function(add_test name)
  set(tb_entries "${tb_entries};${name}" PARENT_SCOPE)
endfunction()
function(set_tests_properties)
endfunction()

set(TB_SUITES_PROGRAM "${tb_dir}/program")
set(TB_SUITES_LIST_FILE "${tb_dir}/suites.cmake")
set(TB_SUITES_WORKING_DIRECTORY "${tb_dir}")
set(TB_SUITES_ENVIRONMENT "")
set(TB_SUITES_ENVIRONMENT_MODIFICATION "")
include("${CMAKE_CURRENT_LIST_DIR}/../TBTestSuitesDiscover.cmake")

set(tb_expected ";Plain;Mixed;Typed/0;Values/Param")
if(NOT tb_entries STREQUAL tb_expected)
  message(FATAL_ERROR "entries [${tb_entries}], expected [${tb_expected}]")
endif()
file(REMOVE_RECURSE "${tb_dir}")
message(STATUS "suite discovery: ${tb_entries}")
