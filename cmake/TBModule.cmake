include(${CMAKE_CURRENT_LIST_DIR}/TBTestSuites.cmake)

# Module helpers. Sources are found by glob (CONFIGURE_DEPENDS), so adding a
# class is adding its files; one .cpp per class under <module>/Sources.

function(tb_library name)
  cmake_parse_arguments(A "" "" "DIRS;LINKS" ${ARGN})
  set(srcs)
  set(incs)
  set(internal)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/Sources/*.cpp ${CMAKE_SOURCE_DIR}/${d}/Sources/*.c)
    list(APPEND srcs ${s})
    list(APPEND incs ${CMAKE_SOURCE_DIR}/${d}/Interfaces)
    list(APPEND internal ${CMAKE_SOURCE_DIR}/${d}/Sources)
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${incs})
    # A library's modules share their internal headers (<Module>Internal.h); nothing else sees them.
    target_include_directories(${name} PRIVATE ${internal})
    target_link_libraries(${name} PUBLIC ${A_LINKS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${incs})
    target_link_libraries(${name} INTERFACE ${A_LINKS})
  endif()
endfunction()

# An object library: every test program gets all of it, its main, its helpers and the test
# support's class module among them.
function(tb_test_support name)
  cmake_parse_arguments(A "" "DIR" "LINKS" ${ARGN})
  file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${A_DIR}/*.cpp)
  add_library(${name} OBJECT ${s})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/${A_DIR})
  target_link_libraries(${name} PUBLIC ${A_LINKS} GTest::gtest GTest::gmock)
endfunction()

# One test program per module: <Module>Tests from <module>/Tests/*.cpp. Its class modules are
# those of the programs of the foundation (the foundation's, the repository's stand-ins and the
# test support's) unless OWN_REGISTRATION says that its own sources list the modules it links;
# such a program links the stand-ins of the toolkit's classes with STAND_INS and those of the
# repository with REPOSITORY_STAND_INS.
#
# UNITY compiles the program's files in batches: a test file spends most of its time parsing the
# test framework and the standard library, which a batch parses once. Its files then keep their
# file-local names apart.
#
# TB_TEST_SUITES_<program> (a list of test suite names) builds that program of only the files that
# define those suites and the files that define none (its helpers): a build that runs a few
# suites of a program compiles no more.
function(tb_tests dir)
  cmake_parse_arguments(A "OWN_REGISTRATION;STAND_INS;REPOSITORY_STAND_INS;UNITY" "" "LINKS" ${ARGN})
  file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/Tests/*.cpp)
  if(NOT s)
    return()
  endif()
  string(REPLACE "." "" exe "${dir}Tests")
  if(DEFINED TB_TEST_SUITES_${exe})
    set(kept)
    foreach(f ${s})
      file(READ ${f} text)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
      set(keep NO)
      if(NOT text MATCHES "(^|\n)(TYPED_)?TEST(_F|_P)?\\(")
        set(keep YES)
      endif()
      foreach(suite ${TB_TEST_SUITES_${exe}})
        if(text MATCHES "(^|\n)(TYPED_)?TEST(_F|_P)?\\(${suite},")
          set(keep YES)
        endif()
      endforeach()
      if(keep)
        list(APPEND kept ${f})
      endif()
    endforeach()
    set(s ${kept})
  endif()
  add_executable(${exe} ${s})
  if(A_UNITY)
    set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A batch includes the files as headers would be, and gcc then warns of every fixture whose
    # members use a type of the file's anonymous namespace.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  # The tests' own code is not what the builds measure: it compiles with less optimisation than
  # the libraries, which keep their level (-O3 in release, -O1 under the sanitizers).
  if(TB_SANITIZE OR TB_TSAN)
    target_compile_options(${exe} PRIVATE -O0)
  else()
    target_compile_options(${exe} PRIVATE $<$<CONFIG:Release>:-O1>)
  endif()
  # An object library's objects reach only the programs that link it themselves.
  if(NOT A_OWN_REGISTRATION)
    target_link_libraries(${exe} PRIVATE TBTestFoundationModules TBTestRepositoryStandIns)
  endif()
  if(A_STAND_INS)
    target_link_libraries(${exe} PRIVATE TBTestStandIns)
  endif()
  if(A_REPOSITORY_STAND_INS)
    target_link_libraries(${exe} PRIVATE TBTestRepositoryStandIns)
  endif()
  target_link_libraries(${exe} PRIVATE ${A_LINKS} TBTestSupport)
  target_compile_definitions(${exe} PRIVATE TB_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  tb_test_suites(${exe}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    ENVIRONMENT "TB_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "TB_BINARY_DIR=set:${CMAKE_BINARY_DIR}")
endfunction()

# Benchmarks: one program per bench/*.cpp, but the ones named in SKIP. The target TBBenches
# builds them all and nothing else.
function(tb_benches)
  cmake_parse_arguments(A "" "" "LINKS;SKIP" ${ARGN})
  file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  add_custom_target(TBBenches)
  foreach(f ${s})
    get_filename_component(n ${f} NAME_WE)
    if(n IN_LIST A_SKIP)
      continue()
    endif()
    add_executable(${n} ${f})
    target_link_libraries(${n} PRIVATE ${A_LINKS} benchmark::benchmark)
    add_dependencies(TBBenches ${n})
  endforeach()
endfunction()

# Fuzz targets: one libFuzzer program per fuzz/*.cpp.
function(tb_fuzzers)
  cmake_parse_arguments(A "" "" "LINKS" ${ARGN})
  file(GLOB s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cpp)
  foreach(f ${s})
    get_filename_component(n ${f} NAME_WE)
    add_executable(${n} ${f})
    target_link_libraries(${n} PRIVATE ${A_LINKS})
    target_link_options(${n} PRIVATE -fsanitize=fuzzer)
  endforeach()
endfunction()
