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

TARGETS := seq_fuzz song_file_fuzz segment_fuzz editor_fuzz key_fuzz config_fuzz gfx_fuzz bank_fuzz

EDITOR := editor/core/editing.cpp editor/core/key_signature.cpp editor/core/music_buffer.cpp \
          editor/core/score_files.cpp host/checked_file.cpp host/atomic_file.cpp

seq_fuzz_SRCS       := fuzz/seq_fuzz.cpp engine/sequencer.cpp
song_file_fuzz_SRCS := fuzz/song_file_fuzz.cpp engine/sequencer.cpp player/song_file.cpp player/remote.cpp \
                       player/player_args.cpp player/shared_commands.cpp host/resident_segment.cpp \
                       host/checked_file.cpp
segment_fuzz_SRCS   := fuzz/segment_fuzz.cpp player/remote.cpp player/song_file.cpp host/resident_segment.cpp \
                       host/checked_file.cpp
editor_fuzz_SRCS    := fuzz/editor_fuzz.cpp $(EDITOR)
key_fuzz_SRCS       := fuzz/key_fuzz.cpp $(EDITOR)
config_fuzz_SRCS    := fuzz/config_fuzz.cpp sound/sb_config.cpp host/checked_file.cpp host/run_program.cpp
gfx_fuzz_SRCS       := fuzz/gfx_fuzz.cpp gfx/bitmaps.cpp gfx/fonts.cpp gfx/pages.cpp gfx/tables.cpp \
                       gfx/polygons.cpp gfx/input_devices.cpp
bank_fuzz_SRCS      := fuzz/bank_fuzz.cpp sound/bank_files.cpp sound/bank_config.cpp sound/fm_bank.cpp \
                       host/checked_file.cpp host/atomic_file.cpp

obj = $(patsubst %.cpp,$(OUT)/obj/%.o,$(1))

.PHONY: all
all: $(addprefix $(OUT)/,$(TARGETS))

define link_target
$(OUT)/$(1): $(call obj,$($(1)_SRCS))
	$(CXX) $(LDFLAGS) $$^ -o $$@
endef
$(foreach t,$(TARGETS),$(eval $(call link_target,$(t))))

$(OUT)/obj/%.o: $(SRC)/%.cpp
	@mkdir -p $(dir $@)
	$(CXX) $(CXXFLAGS) -MMD -MP -c $< -o $@

-include $(shell find $(OUT)/obj -name '*.d' 2>/dev/null)
