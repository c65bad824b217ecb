# The README's commands: make play, make test; also make check-sanitize, check-clang, shellcheck, bench, fuzz,
# soak, install, uninstall, deb.
BUILD    ?= build
PREFIX   ?= /usr/local
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

# Debian packages. BUILD_PACKAGES build and play the suite (make play);
# TEST_PACKAGES are the rest that make test, check-sanitize, bench, fuzz,
# the format and script checks and make deb need: GoogleTest and Google
# Benchmark, the sanitizer runtimes (libasan8, libubsan1), the X server,
# terminal and sound tools of the end-to-end tests, the peers that judge our
# output (adplay, mido, timidity, MuseScore, LilyPond, lintian, mandoc, the
# desktop-file and MIME tools, appstreamcli, bash-completion), clang and Ninja for the fuzz targets, dpkg-dev and file
# for make deb.
BUILD_PACKAGES := cmake make g++ pkg-config libsdl2-dev libadplug-dev libbinio-dev libncurses-dev zlib1g-dev libsndfile1-dev libsystemd-dev
TEST_PACKAGES := libasan8 libubsan1 googletest libgtest-dev libgmock-dev libbenchmark-dev \
            adplay ffmpeg sox python3 time tmux xvfb xdotool \
            x11-xserver-utils numlockx imagemagick \
            clang-14 libclang-rt-14-dev clang-tidy-14 ninja-build \
            python3-mido timidity freepats musescore3 lilypond shellcheck \
            dpkg-dev file lintian mandoc man-db desktop-file-utils shared-mime-info libglib2.0-bin appstream bash-completion \
            clang-format-14 dbus playerctl pulseaudio pulseaudio-utils poppler-utils

.PHONY: all deps deps-test build test check-fast check-clang tidy check-sanitize shellcheck format format-check play bench fuzz soak install uninstall desktop-caches deb clean

all: build

# Installs what is missing of $(1). A package whose triggers are pending or
# that another apt run left half configured counts as there (that run
# finishes it); apt waits for another apt's lock rather than failing.
define install_packages
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | \
	    grep -Eq '^install ok (installed|triggers-pending|triggers-awaited|half-configured)$$' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get -o DPkg::Lock::Timeout=600 update -q && \
	      apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $$missing; \
	  else \
	    echo "Missing Debian packages:$$missing"; \
	    echo "Install them as root: apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi
endef

deps:
	$(call install_packages,$(BUILD_PACKAGES))

deps-test: deps
	$(call install_packages,$(TEST_PACKAGES))

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

# Flags given on the command line reach a build directory configured before.
build: deps $(BUILD)/CMakeCache.txt
	$(if $(CMAKE_FLAGS),cmake -S . -B $(BUILD) $(CMAKE_FLAGS))
	cmake --build $(BUILD) -j $(JOBS)

# The tests are built once GoogleTest is there: the configure step below
# finds it (a build directory made by make play has none).
test: deps-test
	@$(MAKE) --no-print-directory build CMAKE_FLAGS="$(CMAKE_FLAGS) -DLYROVANE_TESTS=ON"
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit tests alone (no window, no player, no peer): seconds, for the edit loop.
check-fast: deps-test
	@$(MAKE) --no-print-directory build CMAKE_FLAGS="$(CMAKE_FLAGS) -DLYROVANE_TESTS=ON"
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The tree built with clang as well (warnings as errors) and its unit tests
# run: each compiler finds faults the other misses. In a build directory of
# its own, without the benchmarks; unoptimized and without debug data, since
# clang's warnings do not depend on either and it builds in half the time.
CLANG_BUILD ?= build-clang
check-clang: deps-test
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DLYROVANE_WERROR=ON \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
	  -DLYROVANE_BENCH=OFF -DLYROVANE_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# The C and C++ sources in the one style of .clang-format (clang-format 14,
# so that every machine formats alike); format-check changes nothing.
CLANG_FORMAT := clang-format-14
CXX_SOURCES = $(shell git ls-files '*.cpp' '*.h' '*.c')
format: deps-test
	@$(CLANG_FORMAT) -i $(CXX_SOURCES)
format-check: deps-test
	@$(CLANG_FORMAT) --dry-run -Werror $(CXX_SOURCES) && echo "Every C and C++ source is formatted."

# clang-tidy over the product's sources with the short list of checks in
# .clang-tidy (every finding is an error), against the build's compile commands.
TIDY := clang-tidy-14
TIDY_SOURCES = $(shell git ls-files '*.cpp' | grep -v -e '^tests/' -e '^fuzz/' -e '^bench/')
tidy: deps-test build
	@printf '%s\n' $(TIDY_SOURCES) | xargs -P $(JOBS) -n 4 $(TIDY) -p $(BUILD) --quiet && \
	  echo "clang-tidy finds nothing in $(words $(TIDY_SOURCES)) sources."

# Every shell script of the tree, with the helpers they source (.shellcheckrc
# finds those beside each script).
SHELL_SCRIPTS = $(sort .ci/run $(shell find bench tests tools .ci -name '*.sh' -type f))
shellcheck: deps-test
	@shellcheck -x $(SHELL_SCRIPTS) && echo "Every shell script passes shellcheck."

# The test suite built with AddressSanitizer and UndefinedBehaviorSanitizer in
# a build directory of its own. Any finding ends the program that made it, so
# the test fails; tests/sanitize/ holds the narrow suppressions. handle_sigbus=0:
# the playing copy guards its segment with a SIGBUS handler of its own, which
# the tests check as the real programs run it.
SAN_BUILD ?= build-san
SAN_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
# -O1 with line tables, as the sanitizers' own guides suggest: it builds in
# about half the time of -O2 -g and still names every line of a report.
SAN_OPT := -O1 -g1 -DNDEBUG
SAN_ENV := ASAN_OPTIONS=handle_sigbus=0:halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1 \
           UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
           LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
           LYROVANE_STORM_RUNS=100
# Left out here: the fuzz smoke test, which builds the fuzz targets with
# clang's own ASan and UBSan (the same check a second time), and the scripts
# that judge the package, the manual pages and the docs, or the formats by
# their peers (LilyPond, MuseScore, ffmpeg, adplay at several rates), whose
# product code the other scripts run under the sanitizers too.
SAN_SKIP := ^e2e_(fuzz_smoke|package_deb|install_tree|man_pages|completion|make_deps|readme_tour|desktop|lvlibx_symbols|render_registers|render_tail|music_corpus|sound_core_levels|import_capture_adplay)$$
check-sanitize: deps-test
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLYROVANE_BENCH=OFF -DLYROVANE_HARDENING=OFF \
	  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$(SAN_OPT)" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(SAN_OPT)" \
	  -DCMAKE_C_FLAGS="$(SAN_FLAGS)" -DCMAKE_CXX_FLAGS="$(SAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(SAN_FLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(SAN_FLAGS)" $(CMAKE_FLAGS)
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && $(SAN_ENV) ctest --output-on-failure -j $(JOBS) -E '$(SAN_SKIP)'

# The demo song in the background; the emulated card sits at 220h unless
# LYROVANE_CARD says otherwise, so BLASTER defaults to it.
play: build
	@BLASTER="$${BLASTER:-A220 I7 D1 T1}" $(BUILD)/bin/lyrovane /R assets/demo
	@echo "The demo song plays in the background, repeating."
	@echo "  softer:   $(BUILD)/bin/lyrovane /V:120"
	@echo "  stop it:  $(BUILD)/bin/lyrovane /Q"

# Every benchmark, and bench/RESULTS.md written from this run alone;
# QUICK=1 shortens the runs to a few minutes.
bench: deps-test
	@$(MAKE) --no-print-directory build CMAKE_FLAGS="$(CMAKE_FLAGS) -DLYROVANE_TESTS=ON"
	python3 bench/results.py $(BUILD) $(if $(QUICK),--quick)

# libFuzzer with clang under ASan and UBSan (fuzz/README.md): every target
# for FUZZ_SECONDS, on a working corpus seeded from fuzz/corpus/ and the
# crash inputs kept in fuzz/regressions/.
FUZZ_SECONDS ?= 60
# Ninja where there is one (as the fuzz smoke test, which shares the directory).
FUZZ_GEN := $(if $(shell command -v ninja 2>/dev/null),-G Ninja)
FUZZ_CXX := $(shell command -v clang++-14 2>/dev/null || command -v clang++ 2>/dev/null)
FUZZ_OUT = $(abspath $(BUILD))/fuzz
fuzz: deps-test
	[ -f $(FUZZ_OUT)/CMakeCache.txt ] || cmake $(FUZZ_GEN) -S fuzz -B $(FUZZ_OUT) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX)
	cmake --build $(FUZZ_OUT) -j $(JOBS)
	@for t in $$(cat $(FUZZ_OUT)/targets.txt); do \
	  mkdir -p $(FUZZ_OUT)/corpus/$$t && cp fuzz/corpus/$$t/* $(FUZZ_OUT)/corpus/$$t/ || exit 1; \
	  reg=; [ -d fuzz/regressions/$$t ] && reg=$(CURDIR)/fuzz/regressions/$$t; \
	  echo "== $$t ($(FUZZ_SECONDS) s)"; \
	  $(FUZZ_OUT)/$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_OUT)/$$t- $(FUZZ_OUT)/corpus/$$t $$reg || exit 1; \
	done

# The live clock over a minute of the resident copy (not in make test).
SOAK_SECONDS ?= 60
soak: deps-test build
	LYROVANE_BIN=$(abspath $(BUILD))/bin LYROVANE_SRC=$(CURDIR) LYROVANE_TMP=/tmp \
	  SOAK_SECONDS=$(SOAK_SECONDS) bash tests/soak/resident_soak.sh

# DESTDIR stages the tree for a package: every file lands under it, the
# paths inside as for PREFIX. Installed straight into a live PREFIX, the
# desktop's caches learn the new entry, types and icons.
DESTDIR ?=
DEST := $(if $(DESTDIR),$(abspath $(DESTDIR)))
install: build
	cmake -DBUILD=$(abspath $(BUILD)) -DPREFIX=$(PREFIX) -DDESTDIR="$(DEST)" -P cmake/install_dirs.cmake
	DESTDIR="$(DEST)" cmake --install $(BUILD) --prefix $(PREFIX)
	$(if $(DEST),,@$(MAKE) --no-print-directory desktop-caches)

# It needs a build (what to remove is what its install puts there), but no
# package: nothing is built here.
uninstall:
	@[ -f $(BUILD)/CMakeCache.txt ] || { echo "make uninstall: $(BUILD) holds no build, which tells what an install puts in $(PREFIX): run make first"; exit 1; }
	cmake -DBUILD=$(abspath $(BUILD)) -DPREFIX=$(PREFIX) -DDESTDIR="$(DEST)" -P cmake/uninstall.cmake
	$(if $(DEST),,@$(MAKE) --no-print-directory desktop-caches)

# The Debian package, from the build directory as it is (no second build);
# the .deb is copied to DEB_DIR. lintian's remaining warnings: README.
DEB_DIR ?= .
deb: deps-test build
	rm -rf $(BUILD)/deb
	cd $(BUILD) && cpack -G DEB -B $(abspath $(BUILD))/deb
	rm -f $(DEB_DIR)/lyrovane_*.deb
	cp $(BUILD)/deb/lyrovane_*.deb $(DEB_DIR)/

desktop-caches:
	-@if command -v update-mime-database >/dev/null && [ -d $(PREFIX)/share/mime/packages ]; then \
	  update-mime-database $(PREFIX)/share/mime; fi
	-@if command -v update-desktop-database >/dev/null && [ -d $(PREFIX)/share/applications ]; then \
	  update-desktop-database -q $(PREFIX)/share/applications; fi
	-@if command -v gtk-update-icon-cache >/dev/null && [ -f $(PREFIX)/share/icons/hicolor/index.theme ]; then \
	  gtk-update-icon-cache -q $(PREFIX)/share/icons/hicolor; fi

clean:
	rm -rf $(BUILD)
