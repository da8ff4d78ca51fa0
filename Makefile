# Thin wrapper over CMake: `make run` builds the program and does the main job, `make test` builds
# everything and runs every test, then the end-to-end tests of the batch mode again in the
# checked build, which compares every fast restoration with the plain one; `make bench` times
# the engine's targets (not a test): BENCH_ARGS='--vs OTHER_BINARY' compares with another build.
# The release build is guided by a profile: the program built to count its branches and calls
# ($(PROFILE)) first runs a few batch jobs on the built-in pictures (scripts/train-profile).
BUILD ?= build
CHECKED ?= build-checked
PROFILE ?= build-profile
COUNTS = $(abspath $(PROFILE))/counts
JOBS ?= $(shell nproc)
BENCH_ARGS ?=

.PHONY: deps profile configure build korvindo run test bench clean

deps:
	bash scripts/install-deps

profile: deps
	cmake -S . -B $(PROFILE) -DCMAKE_BUILD_TYPE=Release -DKORVINDO_PGO=generate \
	      -DKORVINDO_PGO_DIR=$(COUNTS) -DBUILD_TESTING=OFF
	cmake --build $(PROFILE) -j $(JOBS) --target korvindo
	scripts/train-profile $(PROFILE)/korvindo $(COUNTS)

configure: profile
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVINDO_PGO=use -DKORVINDO_PGO_DIR=$(COUNTS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the tests.
korvindo: configure
	cmake --build $(BUILD) -j $(JOBS) --target korvindo

run: korvindo
	mkdir -p out
	cd out && $(abspath $(BUILD))/korvindo -i demo1

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(CHECKED) -DCMAKE_BUILD_TYPE=Release -DKORVINDO_CHECK_RESTORATION=ON
	cmake --build $(CHECKED) -j $(JOBS)
	cd $(CHECKED) && ctest --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target korvindo restore_bench
	scripts/bench $(BENCH_ARGS) $(BUILD)/korvindo

clean:
	rm -rf $(BUILD) $(CHECKED) $(PROFILE) out
