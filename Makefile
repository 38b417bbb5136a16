# `make run` and `make test`; on a machine without make, scripts/run and
# scripts/test install it first and do the same.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# More arguments for every ctest run (scripts/test-all asks for a JUnit report).
CTEST_ARGS ?=
# WERROR=ON makes every warning an error (the CI does; a player's build does not).
WERROR     ?= OFF
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CXX   ?= $(shell command -v clang++ 2>/dev/null || command -v clang++-14 2>/dev/null)
FUZZ_TARGETS := $(patsubst fuzz/%_fuzz.cpp,fuzz_%,$(wildcard fuzz/*_fuzz.cpp))
# Root installs for everyone (sudo keeps its own HOME out of it), a player
# for themselves.
PREFIX     ?= $(if $(filter 0,$(shell id -u)),/usr/local,$(HOME)/.local)
# The build's own recursive make would announce every directory it enters.
export MAKEFLAGS += --no-print-directory
DESTDIR    ?=

.PHONY: deps deps-test game build run test check-layers check-format test-normal test-asan test-fuzz fuzz bench mutants install uninstall clean

# What the game needs, and on top of that what the tests need.
deps:
	@scripts/install-deps

deps-test:
	@scripts/install-deps --test

# Configure once; after that the build itself notices changed CMake files.
$(BUILD)/CMakeCache.txt:
	@cmake -S . -B $(BUILD) $(CMAKE_ARGS) -DVELMOR_WERROR=$(WERROR) >/dev/null

# The game alone: what `make run` and `make install` need.
game: deps $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) --target velmor

# Everything: the game, tests, benchmarks and examples. Configured again so
# that a tree first built for the game alone finds GoogleTest now.
build: deps-test
	@cmake -S . -B $(BUILD) $(CMAKE_ARGS) -DVELMOR_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: game
	./$(BUILD)/velmor

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The leak check runs at exit, after PipeWire has unloaded the modules its
# streams used (seen when the tests run as an ordinary user): what their
# globals held would then read as leaked, so they stay loaded.
test-asan: deps-test
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELMOR_SANITIZE=ON -DVELMOR_WERROR=$(WERROR) >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 PIPEWIRE_DLCLOSE=false \
	  ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The fuzz targets, built by clang in a directory of their own; SECONDS is how
# long each one runs.
define fuzz_run
	@test -n "$(FUZZ_CXX)" || { echo "fuzz: no clang++ found (scripts/install-deps installs it)" >&2; exit 1; }
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) \
	  -DVELMOR_FUZZ=ON -DVELMOR_FUZZ_SECONDS=$(1) -DVELMOR_WERROR=$(WERROR) >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure -L fuzz -j $(JOBS) $(CTEST_ARGS)
endef

test-fuzz: deps-test
	$(call fuzz_run,10)

fuzz: deps-test
	$(call fuzz_run,$(FUZZ_SECONDS))

# The layers depend one way: platform/ -> tui/ -> game/ -> app/.
check-layers:
	@scripts/check-layers

# Every C++ file laid out as .clang-format says.
check-format:
	@scripts/check-format

# All of the above, each to its end; the last line sums up the whole run.
test:
	@scripts/test-all "$(MAKE)"

# Every benchmark program, then one table of the figures against their
# targets; fails when a figure is over its target or could not be measured.
bench: build
	@scripts/bench-table $(BUILD)

# Each planted fault of tests/mutants.txt alone in a scratch copy of the tree
# (build-mutants/), with the unit and end-to-end tests: fails if any fault
# survives or no longer finds its line. Takes minutes, so not part of `test`.
mutants: deps-test
	@JOBS=$(JOBS) scripts/mutants

# Stripped: the build keeps its debugging information, the installed program
# needs none. A staged install (DESTDIR) is not where anyone's PATH looks.
# Root installing from a player's build (sudo make install after make) builds
# nothing as root: the game is brought up to date as the build's owner (the
# tree's where there is no build yet), and the list of installed files that
# the install writes into the build is made theirs, so that no file there
# becomes root's.
BUILD_OWNER = $(shell [ "$$(id -u)" = 0 ] && stat -c %U "$$([ -d "$(BUILD)" ] && echo "$(BUILD)" || echo .)" | grep -vx root)
install: deps
	@$(if $(BUILD_OWNER),runuser -u $(BUILD_OWNER) --) $(MAKE) game
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip
	@$(if $(BUILD_OWNER),chown --reference="$(BUILD)" "$(BUILD)/install_manifest.txt")
	@scripts/path-advice "$(PREFIX)/bin" "$(DESTDIR)"

# A settings file beside the executable goes with it; a player's own, in
# their configuration directory, stays.
uninstall:
	rm -f "$(DESTDIR)$(PREFIX)/bin/velmor" "$(DESTDIR)$(PREFIX)/bin/VELMOR.SET" \
	  "$(DESTDIR)$(PREFIX)/share/man/man6/velmor.6" "$(DESTDIR)$(PREFIX)/share/doc/velmor/LICENSE"
	@rmdir "$(DESTDIR)$(PREFIX)/share/doc/velmor" 2>/dev/null || true

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) build-mutants
