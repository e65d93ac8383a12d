# Thin wrapper over the CMake presets. `make demo` runs the main job, `make test` every test.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build demo test bench fuzz install clean

all: build

deps:
	@tools/deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

demo: build
	tools/demo.sh build/default/bin

test: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	tools/bench.sh build/bench/bin

# The fuzz build (clang 16, every library instrumented), then each fuzz target for FUZZ_SECONDS
# over its corpus, FUZZ_JOBS at once; new inputs and findings stay in build/fuzz/.
FUZZ_SECONDS ?= 180
FUZZ_JOBS ?= 4
fuzz:
	@tools/deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	tools/fuzz.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Everything goes to $(PREFIX)/lib/kx (kxtool also to $(PREFIX)/bin); kxtool then writes the
# registry file of the installed tree there.
install: build
	cmake --install build/default --prefix $(PREFIX)
	$(PREFIX)/lib/kx/kxtool install

clean:
	rm -rf build
