# What a target lets the targets that link it include, under their usual names
# ("host/card/port_bus.h"), and nothing else. Each target gets an include
# directory of its own in the build tree holding links to just those paths; so
# a program that includes a header of a library it does not link fails to
# compile.
#
#   lyrovane_headers(target)           the headers of the folder whose
#                                      CMakeLists.txt declares the target: its
#                                      own files only, not a sub-folder (which is
#                                      a target of its own) nor private/, whose
#                                      headers the target alone sees
#   lyrovane_headers(target PATH...)   just these files or folders
function(lyrovane_headers target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  set(items ${ARGN})
  if(NOT items)
    file(GLOB items CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.inc)
    file(GLOB private CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/private/*.h)
    if(private)
      _lyrovane_header_links(${CMAKE_BINARY_DIR}/include-private/${target} ${private})
      target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/include-private/${target})
    endif()
  endif()
  _lyrovane_header_links(${root} ${items})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  elseif(type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# Links root/ITEM -> source/ITEM for each item, after taking away the links of
# an earlier configure (so a reused build tree never offers a moved or
# unlisted header under its old name).
function(_lyrovane_header_links root)
  _lyrovane_unlink(${root})
  file(MAKE_DIRECTORY ${root})
  foreach(item ${ARGN})
    get_filename_component(parent ${root}/${item} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${item} ${root}/${item} SYMBOLIC)
  endforeach()
endfunction()

# Removes the links under dir without following them into the sources.
function(_lyrovane_unlink dir)
  file(GLOB entries LIST_DIRECTORIES true ${dir}/*)
  foreach(entry ${entries})
    if(IS_SYMLINK ${entry})
      file(REMOVE ${entry})
    elseif(IS_DIRECTORY ${entry})
      _lyrovane_unlink(${entry})
    endif()
  endforeach()
endfunction()
