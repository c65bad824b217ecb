# What a target lets the targets that link it include: its own folder, or some
# files of it, under their usual names ("host/port_bus.h"), and nothing else.
# Each target gets an include directory of its own in the build tree holding
# links to just those paths; so a program that includes a header of a library
# it does not link fails to compile.
function(lyrovane_headers target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(item ${ARGN})
    get_filename_component(parent ${root}/${item} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${item})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${item} ${root}/${item} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
