# The fuzz targets, listed here alone: fuzz/CMakeLists.txt builds them, make
# fuzz and the fuzz smoke test run what it builds, and the build's layout check
# counts fuzz/<target>.cpp as listed.
#
# Each entry is "target group...": fuzz/<target>.cpp linked with the product
# sources of those groups (each group compiled once for all its targets).
set(LYROVANE_FUZZ_TARGETS
    "seq_fuzz sequencer"
    "song_file_fuzz sequencer segment player_args files"
    "segment_fuzz segment files"
    "editor_fuzz editor files"
    "key_fuzz editor files"
    "config_fuzz card_config files"
    "gfx_fuzz gfx"
    "midi_fuzz midi gm_map fm_bank"
    "musicxml_fuzz musicxml gm_map fm_bank editor files"
    "bank_fuzz bank_files fm_bank files"
    "capture_vgm_fuzz capture midi gm_map fm_bank"
    "capture_dro_fuzz capture midi gm_map fm_bank"
    "capture_imf_fuzz capture midi gm_map fm_bank")

set(LYROVANE_FUZZ_GROUP_files files/checked_file.cpp files/dos_names.cpp files/atomic_file.cpp files/paths.cpp
    files/temp_files.cpp files/user_dirs.cpp)
set(LYROVANE_FUZZ_GROUP_editor editor/core/cursor_view.cpp editor/core/insert_delete.cpp editor/core/pitch.cpp
    editor/core/duration.cpp editor/core/selection.cpp editor/core/key_signature.cpp editor/core/music_buffer.cpp
    editor/core/score_files.cpp)
set(LYROVANE_FUZZ_GROUP_sequencer engine/sequencer.cpp)
set(LYROVANE_FUZZ_GROUP_segment control/remote.cpp control/song_file.cpp control/resident_segment.cpp host/process/proc_stat.cpp
    control/copy_status.cpp)
set(LYROVANE_FUZZ_GROUP_player_args player/front/player_args.cpp control/shared_commands.cpp)
set(LYROVANE_FUZZ_GROUP_card_config sound/card/sb_config.cpp sound/cfg/sound_cfg.cpp host/process/find_program.cpp
    host/process/run_program.cpp)
set(LYROVANE_FUZZ_GROUP_gfx gfx/bitmaps.cpp gfx/fonts.cpp gfx/pages.cpp gfx/tables.cpp gfx/polygons.cpp
    gfx/input_devices.cpp)
set(LYROVANE_FUZZ_GROUP_midi music/midi_read.cpp music/midi_import.cpp)
set(LYROVANE_FUZZ_GROUP_gm_map music/gm_map.cpp)
set(LYROVANE_FUZZ_GROUP_musicxml music/xml_reader.cpp music/musicxml_import.cpp music/staff_join.cpp music/playback_order.cpp
    music/musicxml_export.cpp
    music/mxl.cpp)
set(LYROVANE_FUZZ_GROUP_fm_bank sound/fm/fm_bank.cpp)
set(LYROVANE_FUZZ_GROUP_bank_files sound/fm/bank_files.cpp sound/fm/bank_config.cpp)
set(LYROVANE_FUZZ_GROUP_capture music/capture/capture_read.cpp music/capture/capture_import.cpp)
