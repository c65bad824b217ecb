# What a target that links one library may include: each case compiles a file
# holding one #include with the include path that linking LIB alone gives.
# The refused cases show the exports are per folder (no sub-folder that is a
# target of its own, no private/, nothing of a library not linked); the
# compiled ones that the probe itself works.
set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/export-probes)
function(lyrovane_export_probe lib header expect)
  string(MAKE_C_IDENTIFIER "${lib}__${header}" name)
  set(src ${probe_dir}/${name}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "#include \"${header}\"\n")
  add_test(NAME layout_export.${name} COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only
           "-I$<JOIN:$<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>,;-I>" ${src} COMMAND_EXPAND_LISTS)
  if(expect STREQUAL "refused")
    set_tests_properties(layout_export.${name} PROPERTIES PASS_REGULAR_EXPRESSION "${header}: No such file")
  endif()
endfunction()

foreach(case
    "gfx gfx/gfx.h compiled"
    "gfx gfx/effects/starfield.h refused"
    "gfx_effects gfx/effects/starfield.h compiled"
    "host_process host/process/run_program.h compiled"
    "host_process host/devices/pc_devices.h refused"
    "host_devices host/devices/text_screen.h compiled"
    "host_devices base/cp437.h refused"
    "host_devices host/card/port_bus.h refused"
    "host_render host/card/port_bus.h compiled"
    "host_render host/platform/audio_output.h refused"
    "host host/platform/vga_display.h compiled"
    "host host/card/machine_clock.h compiled"
    "host host/platform/private/sdl_keys.h refused"
    "sound_card sound/card/sb_config.h compiled"
    "sound_card sound/fm/fm_driver.h refused"
    "fm_driver sound/fm/fm_driver.h compiled"
    "fm_driver sound/machine/music_machine.h refused"
    "fm_driver host/platform/pc_keyboard.h refused"
    "music_machine sound/machine/music_machine.h compiled"
    "music_machine host/platform/audio_output.h refused"
    "music_machine sound/live/music_system.h refused"
    "music_system sound/live/music_system.h compiled"
    "control control/remote.h compiled"
    "control lvlibx/lvlibx.h refused"
    "lvlibx lvlibx/lvlibx.h compiled"
    "lvlibx control/remote.h refused")
  separate_arguments(args UNIX_COMMAND "${case}")
  lyrovane_export_probe(${args})
endforeach()

# The link graph, for tests/layout to hold against the include rules: one line
# per target of the product, "target folder linked...", the folders relative
# to the source root and only the tree's own targets among the linked.
function(_lyrovane_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _lyrovane_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A target's folder is where its first source is (editor/ declares editor/core's
# target), else where it is declared.
function(_lyrovane_target_folder target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  if(sources)
    list(GET sources 0 first)
    cmake_path(ABSOLUTE_PATH first BASE_DIRECTORY ${dir} NORMALIZE)
    cmake_path(GET first PARENT_PATH dir)
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

function(lyrovane_write_link_graph file)
  _lyrovane_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(text "")
  foreach(target ${targets})
    _lyrovane_target_folder(${target} folder)
    if(folder STREQUAL "" OR folder MATCHES "^(tests|bench|fuzz)(/|$)")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    set(line "${target} ${folder}")
    foreach(link ${links})
      if(NOT TARGET ${link})
        continue()
      endif()
      get_target_property(aliased ${link} ALIASED_TARGET)
      if(aliased)
        set(link ${aliased})
      endif()
      get_target_property(imported ${link} IMPORTED)
      if(imported)
        continue()
      endif()
      _lyrovane_target_folder(${link} link_folder)
      if(NOT link_folder STREQUAL "")
        string(APPEND line " ${link}:${link_folder}")
      endif()
    endforeach()
    string(APPEND text "${line}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
endfunction()

lyrovane_write_link_graph(${CMAKE_CURRENT_BINARY_DIR}/link_graph.txt)
target_compile_definitions(test_layout PRIVATE LYROVANE_LINK_GRAPH="${CMAKE_CURRENT_BINARY_DIR}/link_graph.txt")

# The product's libraries, "target folder" a line, for the one-library-a-folder
# check.
function(lyrovane_write_libraries file)
  _lyrovane_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(text "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC|SHARED|INTERFACE|OBJECT)_LIBRARY$")
      continue()
    endif()
    _lyrovane_target_folder(${target} folder)
    if(NOT folder STREQUAL "" AND NOT folder MATCHES "^(tests|bench|fuzz)(/|$)")
      string(APPEND text "${target} ${folder}\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
endfunction()
lyrovane_write_libraries(${CMAKE_CURRENT_BINARY_DIR}/libraries.txt)

# Every file the build lists, relative to the source root: the sources of
# every target (tests and benchmarks too), the end-to-end scripts and the fuzz
# targets' files. Written once the whole tree is read.
function(lyrovane_write_listed file)
  _lyrovane_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(listed)
  foreach(target ${targets})
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    foreach(src ${sources})
      if(src MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${dir} NORMALIZE)
      cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${src} in_build)
      if(NOT in_build)
        file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
        list(APPEND listed ${rel})
      endif()
    endforeach()
  endforeach()
  get_directory_property(scripts DIRECTORY ${PROJECT_SOURCE_DIR}/tests/e2e DEFINITION LYROVANE_E2E_SCRIPTS)
  foreach(name ${scripts})
    list(APPEND listed tests/e2e/${name}.sh)
  endforeach()
  include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)
  foreach(entry ${LYROVANE_FUZZ_TARGETS})
    separate_arguments(entry)
    list(POP_FRONT entry target)
    list(APPEND listed fuzz/${target}.cpp)
    foreach(group ${entry})
      list(APPEND listed ${LYROVANE_FUZZ_GROUP_${group}})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES listed)
  list(SORT listed)
  list(JOIN listed "\n" text)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n")
endfunction()
# (A deferred call reads its arguments when it runs: the path goes in now.)
cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL lyrovane_write_listed
                          [[${CMAKE_CURRENT_BINARY_DIR}/listed_files.txt]])")
target_compile_definitions(test_layout PRIVATE LYROVANE_LIBRARIES="${CMAKE_CURRENT_BINARY_DIR}/libraries.txt"
                           LYROVANE_LISTED_FILES="${CMAKE_CURRENT_BINARY_DIR}/listed_files.txt")
