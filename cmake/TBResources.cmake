# The application's "#" resources: tools/TBResourcePack.py packs the resource
# folder into one compressed blob, compiled into the target as a generated
# byte array. Adding, changing or removing a resource repacks it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(tb_resources target dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*)
  set(tool ${CMAKE_SOURCE_DIR}/tools/TBResourcePack.py)
  set(out ${CMAKE_BINARY_DIR}/generated/TBResourceBlob.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ${Python3_EXECUTABLE} ${tool} ${CMAKE_SOURCE_DIR}/${dir} ${out}
    DEPENDS ${tool} ${files}
    COMMENT "Packing ${dir}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
