# The libFuzzer targets, built with clang under ASan and UBSan:
#   make -f fuzz/fuzz.mk SRC=. OUT=build/fuzz [CXX=clang++-14]
# Each product source is compiled once into OUT/obj and shared by the targets
# that link it, so a rebuild after a change compiles only what changed.
SRC ?= .
OUT ?= build/fuzz
CXX := $(shell command -v clang++-14 2>/dev/null || command -v clang++ 2>/dev/null)

SAN      := -fsanitize=address,undefined -fno-sanitize-recover=undefined
CXXFLAGS := -std=c++20 -g -O2 -Wall -Wextra -Werror $(SAN) -fsanitize=fuzzer-no-link -I$(SRC)
LDFLAGS  := $(SAN) -fsanitize=fuzzer

# The one list of the targets: make fuzz and the fuzz smoke test ask for it
# (make -s -f fuzz/fuzz.mk list).
TARGETS := seq_fuzz song_file_fuzz segment_fuzz editor_fuzz key_fuzz config_fuzz gfx_fuzz midi_fuzz musicxml_fuzz bank_fuzz \
           capture_vgm_fuzz capture_dro_fuzz capture_imf_fuzz

FILES  := files/checked_file.cpp files/dos_names.cpp files/atomic_file.cpp files/paths.cpp files/temp_files.cpp \
          files/user_dirs.cpp
EDITOR := editor/core/cursor_view.cpp editor/core/insert_delete.cpp editor/core/pitch.cpp \
          editor/core/duration.cpp editor/core/selection.cpp editor/core/key_signature.cpp \
          editor/core/music_buffer.cpp editor/core/score_files.cpp $(FILES)

seq_fuzz_SRCS       := fuzz/seq_fuzz.cpp engine/sequencer.cpp
song_file_fuzz_SRCS := fuzz/song_file_fuzz.cpp engine/sequencer.cpp control/song_file.cpp control/remote.cpp \
                       player/front/player_args.cpp control/shared_commands.cpp control/resident_segment.cpp control/copy_status.cpp $(FILES)
segment_fuzz_SRCS   := fuzz/segment_fuzz.cpp control/remote.cpp control/song_file.cpp control/resident_segment.cpp \
                       control/copy_status.cpp \
                       $(FILES)
editor_fuzz_SRCS    := fuzz/editor_fuzz.cpp $(EDITOR)
key_fuzz_SRCS       := fuzz/key_fuzz.cpp $(EDITOR)
config_fuzz_SRCS    := fuzz/config_fuzz.cpp sound/card/sb_config.cpp sound/card/sound_cfg.cpp $(FILES) host/process/find_program.cpp host/process/run_program.cpp
gfx_fuzz_SRCS       := fuzz/gfx_fuzz.cpp gfx/bitmaps.cpp gfx/fonts.cpp gfx/pages.cpp gfx/tables.cpp \
                       gfx/polygons.cpp gfx/input_devices.cpp
midi_fuzz_SRCS      := fuzz/midi_fuzz.cpp music/midi_read.cpp music/midi_import.cpp \
                       music/gm_map.cpp sound/fm/fm_bank.cpp
musicxml_fuzz_SRCS  := fuzz/musicxml_fuzz.cpp music/xml_reader.cpp music/musicxml_import.cpp \
                       music/musicxml_export.cpp music/mxl.cpp music/gm_map.cpp sound/fm/fm_bank.cpp \
                       $(EDITOR)
musicxml_fuzz_LIBS  := -lz
CAPTURE := music/capture/capture_read.cpp music/capture/capture_import.cpp music/midi_read.cpp \
           music/midi_import.cpp music/gm_map.cpp sound/fm/fm_bank.cpp
capture_vgm_fuzz_SRCS := fuzz/capture_vgm_fuzz.cpp $(CAPTURE)
capture_dro_fuzz_SRCS := fuzz/capture_dro_fuzz.cpp $(CAPTURE)
capture_imf_fuzz_SRCS := fuzz/capture_imf_fuzz.cpp $(CAPTURE)
bank_fuzz_SRCS      := fuzz/bank_fuzz.cpp sound/fm/bank_files.cpp sound/fm/bank_config.cpp sound/fm/fm_bank.cpp \
                       $(FILES)

obj = $(patsubst %.cpp,$(OUT)/obj/%.o,$(1))

.PHONY: all list
all: $(addprefix $(OUT)/,$(TARGETS))
list:
	@echo $(TARGETS)

define link_target
$(OUT)/$(1): $(call obj,$($(1)_SRCS))
	$(CXX) $(LDFLAGS) $$^ $($(1)_LIBS) -o $$@
endef
$(foreach t,$(TARGETS),$(eval $(call link_target,$(t))))

$(OUT)/obj/%.o: $(SRC)/%.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) -MMD -MP -c $< -o $@

-include $(shell find $(OUT)/obj -name '*.d' 2>/dev/null)
