# Flipbook: the root Makefile drives CMake and Ninja.
#   make          build everything (release build in build/release)
#   make test     build and run every test in a g++ release build and a clang++
#                 sanitizer build, and check that the game plays the same in both
#   make play     build the player and the demo game (not the tests) and start it
#   make play-floppy  the same, from the demo game's thirteen floppy images
#   make bench    build and run the benchmarks
#   make soak     the long soak runs
#   make fuzz     every fuzz target for FUZZ_SECONDS (default 30), all at once
#   make format   format the C++ files as .clang-format says (make test checks it)
#   make golden   write the golden digests (tests/golden) again from the release
#                 build, when a change of output is intended
#   make install  install flipbook under PREFIX (default /usr/local; DESTDIR too)
#   make uninstall  remove what the last make install installed
#   make package  a Debian package of the release build, build/release/flipbook_*.deb
#   make web      the browser build: a static site in build/web (emscripten)
#   make serve-web  build it and serve it on http://127.0.0.1:8000/ to play
#   make test-web the browser test alone: headless Chromium plays the page

RELEASE := build/release
SANITIZE := build/sanitize
WEB     := build/web
WEB_OBJ := build/web-obj
WEB_PORT ?= 8000
# Debian's emscripten finds its JavaScript optimiser's modules (acorn) here.
EMSCRIPTEN_ENV := NODE_PATH=/usr/share/nodejs
CMAKE_FLAGS ?=
PREFIX  ?= /usr/local
DESTDIR ?=

.PHONY: all build bootstrap format format-check golden install uninstall package test test-release test-asan test-determinism test-web web serve-web play play-floppy bench soak fuzz clean

all: build

bootstrap:
	@scripts/bootstrap.sh

# The release build carries line tables only (-g1): enough for profiles and
# backtraces, and quicker to build than full debug information.
$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" $(CMAKE_FLAGS)

# The sanitizer build is the second compiler too: clang++ at -O1 with line
# tables, AddressSanitizer and UndefinedBehaviorSanitizer (assertions on).
$(SANITIZE)/build.ninja:
	cmake -S . -B $(SANITIZE) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFLIPBOOK_SANITIZE=ON \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" $(CMAKE_FLAGS)

build: bootstrap $(RELEASE)/build.ninja
	cmake --build $(RELEASE)

# Each test run keeps the digests of what its scenario tests saw and heard
# (screen logs, traces, WAVs) in <build>/digests, for test-determinism. The
# install and package checks (label install) run in the release build only.
# scripts/run_tests.sh runs the player's real-time window tests beside the rest.
test-release: build
	rm -rf $(RELEASE)/digests
	FLIPBOOK_DIGEST_DIR=$(CURDIR)/$(RELEASE)/digests scripts/run_tests.sh $(RELEASE) 'soak|web'

test-asan: bootstrap $(SANITIZE)/build.ninja
	cmake --build $(SANITIZE)
	rm -rf $(SANITIZE)/digests
	FLIPBOOK_DIGEST_DIR=$(CURDIR)/$(SANITIZE)/digests scripts/run_tests.sh $(SANITIZE) 'soak|install|web'

# g++ -O2 and clang++ -O1 with the sanitizers must play every scenario alike,
# and the release build again under a full load of busy loops.
test-determinism: test-release test-asan
	scripts/determinism.sh $(RELEASE) $(SANITIZE)

# The C++ files are formatted as .clang-format says.
format-check: bootstrap
	scripts/format-check.sh

format: bootstrap
	scripts/format-check.sh --fix

test: format-check test-release test-asan test-determinism test-web

# The browser build: emscripten compiles the core, the hosts' common code and
# host/web into build/web (index.html, flipbook.js, flipbook.wasm, the
# speaker's synthesiser for the page's audio thread, speaker.wasm, and the
# page's files), over the demo game the release build made. Any static file
# server can serve the folder.
$(WEB_OBJ)/build.ninja:
	$(EMSCRIPTEN_ENV) emcmake cmake -S . -B $(WEB_OBJ) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DFLIPBOOK_DEMO_DIR=$(CURDIR)/$(RELEASE)/demo -DFLIPBOOK_WEB_SITE=$(CURDIR)/$(WEB)

web: build $(WEB_OBJ)/build.ninja
	$(EMSCRIPTEN_ENV) cmake --build $(WEB_OBJ)

serve-web: web
	@echo "Flipbook in the browser: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	cd $(WEB) && python3 -m http.server $(WEB_PORT) --bind 127.0.0.1

# Headless Chromium plays the page and the test compares it with the native
# headless host (tests/web; the ctest test web_page, label web).
test-web: web
	cd $(RELEASE) && ctest --output-on-failure -L web

# The golden digests again, from the release build: only for a change of
# output that is intended, and the commit that changes tests/golden says why.
golden: build
	scripts/golden.sh --update $(RELEASE)

# The release build's programs, manual pages, desktop entry, icons and
# metadata under $(DESTDIR)$(PREFIX), stripped; the list of the files
# installed (with DESTDIR) is kept for make uninstall.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)" --strip
	sed 's|^|$(DESTDIR)|' $(RELEASE)/install_manifest.txt > $(RELEASE)/installed-files.txt

uninstall:
	cmake -DMANIFEST=$(RELEASE)/installed-files.txt -P cmake/uninstall.cmake

# A Debian package of the release build (CPack), build/release/flipbook_<version>_<arch>.deb.
package: build
	cmake --build $(RELEASE) --target package

# Only what playing needs (the player and the demo game it holds), not the
# tests and benchmarks, so that the first window comes quickly.
play: bootstrap $(RELEASE)/build.ninja
	cmake --build $(RELEASE) --target play_targets
	@scripts/play.sh $(RELEASE)

# The demo game from its thirteen floppy images in drive A:.
play-floppy: bootstrap $(RELEASE)/build.ninja
	cmake --build $(RELEASE) --target play_targets
	@scripts/play.sh $(RELEASE) --floppy $(RELEASE)/demo-floppies

# Google Benchmark, then the whole-process figures: the headless host
# playing a whole game, and the player in a window under Xvfb.
bench: build
	$(RELEASE)/flipbook_bench
	bench/whole_game.sh $(RELEASE)
	bench/player.sh $(RELEASE)

# A day of attract mode and a thousand random games, headless (about 10 minutes).
soak: build
	cd $(RELEASE) && ctest --output-on-failure -L soak

FUZZ_SECONDS ?= 30
fuzz: bootstrap
	fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build
