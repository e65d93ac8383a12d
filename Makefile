# Thin wrapper over the CMake presets. `make demo` runs the main job, `make test` every test.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps build demo test bench fuzz fuzz-build install clean

all: build

deps:
	@tools/deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

demo: build
	tools/demo.sh build/default/bin

# The fuzz build, so that it cannot rot unseen, then every test of the sanitizer build.
test: deps
	$(MAKE) fuzz-build
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: deps
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	tools/bench.sh build/bench/bin

# The fuzz build (clang 16, every library instrumented, the fuzz programs), then each fuzz
# target for FUZZ_SECONDS over its corpus, FUZZ_JOBS at once; new inputs and findings stay in
# build/fuzz/. `make fuzz-build` builds the programs and runs each over its corpus once.
FUZZ_SECONDS ?= 180
FUZZ_JOBS ?= 4
fuzz-build:
	@tools/deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target kx_fuzz_targets
	ctest --test-dir build/fuzz -R '^Fuzz\.' -j $(JOBS) --output-on-failure

fuzz: fuzz-build
	tools/fuzz.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

# Everything goes to $(DESTDIR)$(PREFIX)/lib/kx (kxtool also to bin, the host headers to
# include/kx, kxapi.pc to lib/pkgconfig); the install step itself runs `kxtool install` there,
# which writes the registry file with paths relative to it, so the tree may be moved.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build/default --prefix "$(PREFIX)"

clean:
	rm -rf build
