# The application's "#" resources: tools/TBResourcePack.py packs the resource
# folder into one compressed blob, compiled into the target as a generated
# byte array. Adding, changing or removing a resource repacks it, and so does a change of
# the system files that the folder's ".standins" list adds.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(tb_resources target dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*)
  set(standins ${CMAKE_SOURCE_DIR}/${dir}/.standins)
  if(EXISTS ${standins})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${standins})
    file(STRINGS ${standins} lines REGEX "^[^#].*=")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[^=]*=" "" path "${line}")
      if(NOT EXISTS "${path}")
        message(FATAL_ERROR "resource stand-in missing: ${path} (run ./run setup)")
      endif()
      list(APPEND files ${path})
    endforeach()
  endif()
  set(tool ${CMAKE_SOURCE_DIR}/tools/TBResourcePack.py)
  set(out ${CMAKE_BINARY_DIR}/generated/TBResourceBlob.cpp)
  # A removed file leaves every dependency older than the blob; the list of
  # files, rewritten only when it changes, repacks then too.
  list(JOIN files "\n" names)
  set(list ${CMAKE_BINARY_DIR}/generated/TBResourceFiles.txt)
  file(CONFIGURE OUTPUT ${list} CONTENT "${names}\n" @ONLY)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ${Python3_EXECUTABLE} ${tool} ${CMAKE_SOURCE_DIR}/${dir} ${out}
    DEPENDS ${tool} ${list} ${files}
    COMMENT "Packing ${dir}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
