# The README's commands: make play, make test; also make check-sanitize, bench, fuzz, soak, install.
BUILD    ?= build
PREFIX   ?= /usr/local
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# Debian packages the build, the tests and the benchmarks need (libasan8 and
# libubsan1: make check-sanitize with g++).
PACKAGES := cmake make g++ libasan8 libubsan1 pkg-config libsdl2-dev libadplug-dev libbinio-dev \
            libncurses-dev googletest libgtest-dev libgmock-dev libbenchmark-dev \
            adplay sox python3 time tmux xvfb xdotool \
            zlib1g-dev x11-xserver-utils numlockx imagemagick \
            clang-14 libclang-rt-14-dev \
            python3-mido timidity freepats musescore3

.PHONY: all deps build test check-sanitize play bench fuzz soak install clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get update -q && apt-get install -y -q --no-install-recommends $$missing; \
	  else \
	    echo "Missing Debian packages:$$missing"; \
	    echo "Install them as root: apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

# Flags given on the command line reach a build directory configured before.
build: deps $(BUILD)/CMakeCache.txt
	$(if $(CMAKE_FLAGS),cmake -S . -B $(BUILD) $(CMAKE_FLAGS))
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The test suite built with AddressSanitizer and UndefinedBehaviorSanitizer in
# a build directory of its own. Any finding ends the program that made it, so
# the test fails; tests/sanitize/ holds the narrow suppressions.
SAN_BUILD ?= build-san
SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SAN_ENV := ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
           LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0
check-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYROVANE_BENCH=OFF \
	  -DCMAKE_C_FLAGS="$(SAN_FLAGS)" -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(SAN_FLAGS)" $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS)

# The demo song in the background; the emulated card sits at 220h unless
# LYROVANE_CARD says otherwise, so BLASTER defaults to it.
play: build
	@BLASTER="$${BLASTER:-A220 I7 D1 T1}" $(BUILD)/bin/lyrovane /R assets/demo
	@echo "The demo song plays in the background, repeating."
	@echo "  softer:   $(BUILD)/bin/lyrovane /V:120"
	@echo "  stop it:  $(BUILD)/bin/lyrovane /Q"

bench: build
	@for b in $(BUILD)/bin/bench_*; do echo "== $$b"; $$b || exit 1; done
	@if [ -x bench/render_vs_adplay.sh ]; then bench/render_vs_adplay.sh $(BUILD); fi
	@if command -v Xvfb >/dev/null; then bench/idle_cpu.sh $(BUILD); fi

# libFuzzer with clang under ASan and UBSan (fuzz/README.md): every target
# for FUZZ_SECONDS, on a working corpus seeded from fuzz/corpus/ and the
# crash inputs kept in fuzz/regressions/.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := seq_fuzz song_file_fuzz segment_fuzz editor_fuzz key_fuzz config_fuzz gfx_fuzz midi_fuzz musicxml_fuzz bank_fuzz
FUZZ_OUT = $(abspath $(BUILD))/fuzz
fuzz: deps
	$(MAKE) -f fuzz/fuzz.mk SRC=$(CURDIR) OUT=$(FUZZ_OUT) -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_OUT)/corpus/$$t && cp fuzz/corpus/$$t/* $(FUZZ_OUT)/corpus/$$t/ || exit 1; \
	  reg=; [ -d fuzz/regressions/$$t ] && reg=$(CURDIR)/fuzz/regressions/$$t; \
	  echo "== $$t ($(FUZZ_SECONDS) s)"; \
	  $(FUZZ_OUT)/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_OUT)/$$t- $(FUZZ_OUT)/corpus/$$t $$reg || exit 1; \
	done

# The live clock over a minute of the resident copy (not in make test).
SOAK_SECONDS ?= 60
soak: build
	LYROVANE_BIN=$(abspath $(BUILD))/bin LYROVANE_SRC=$(CURDIR) LYROVANE_TMP=/tmp \
	  SOAK_SECONDS=$(SOAK_SECONDS) bash tests/soak/resident_soak.sh

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD)
