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
    "host_devices host/devices/cp437.h compiled"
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
    "music_system sound/live/music_system.h compiled")
  separate_arguments(args UNIX_COMMAND "${case}")
  lyrovane_export_probe(${args})
endforeach()
