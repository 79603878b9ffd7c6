# The build text every program carries: "<?xml version='1.0'?>" and a "TBMN"
# element with the build date, version, build workspace and module name. It is
# written at configure time as plain 8-bit bytes, so that another program can
# find it in the executable file.
# Not TB_VERSION: project(TB) sets that one, empty, over any cached value.
set(TB_BUILD_VERSION "1.0.0" CACHE STRING "Version text of the build")
set(TB_BUILD_WORKSPACE "Production_Dune_KRT")

function(tb_build_info target module)
  string(TIMESTAMP date "%Y-%m-%d" UTC)
  set(TB_BUILD_DATE "${date}")
  set(TB_BUILD_MODULE "${module}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/TBBuildText.cpp.in ${CMAKE_BINARY_DIR}/generated/TBBuildText.cpp @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/generated/TBBuildText.cpp)
endfunction()
