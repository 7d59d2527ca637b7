# Flipbook: the root Makefile drives CMake and Ninja.
#   make          build everything (release build in build/release)
#   make test     build and run every test, in a normal and a sanitizer build
#   make play     build, build the demo game and start the player on it
#   make play-floppy  the same, from the demo game's thirteen floppy images
#   make bench    build and run the benchmarks
#   make soak     the long soak runs

RELEASE := build/release
ASAN    := build/asan
CMAKE_FLAGS ?=

.PHONY: all build bootstrap test test-release test-asan play play-floppy bench soak clean

all: build

bootstrap:
	@scripts/bootstrap.sh

$(RELEASE)/build.ninja:
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFLIPBOOK_SANITIZE=ON $(CMAKE_FLAGS)

build: bootstrap $(RELEASE)/build.ninja
	cmake --build $(RELEASE)

test-release: build
	cd $(RELEASE) && ctest --output-on-failure -j$$(nproc) -LE soak

test-asan: bootstrap $(ASAN)/build.ninja
	cmake --build $(ASAN)
	cd $(ASAN) && ctest --output-on-failure -j$$(nproc) -LE soak

test: test-release test-asan

play: build
	@scripts/play.sh $(RELEASE)

# The demo game from its thirteen floppy images in drive A:.
play-floppy: build
	@scripts/play.sh $(RELEASE) --floppy $(RELEASE)/demo-floppies

bench: build
	$(RELEASE)/flipbook_bench

# A day of attract mode and a thousand random games, headless (about 10 minutes).
soak: build
	cd $(RELEASE) && ctest --output-on-failure -L soak

clean:
	rm -rf build
