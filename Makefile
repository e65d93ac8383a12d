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

# Everything goes to $(DESTDIR)$(PREFIX)/lib/kx (kxtool also to bin, the host headers to
# include/kx, kxapi.pc to lib/pkgconfig); the install step itself runs `kxtool install` there,
# which writes the registry file with paths relative to it, so the tree may be moved.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build/default --prefix "$(PREFIX)"

clean:
	rm -rf build
