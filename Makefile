# Thin wrapper over CMake: `make run` builds the program and does the main job, `make test` builds
# everything and runs every test, then the end-to-end tests of the batch mode again in the
# checked build, which compares every fast restoration with the plain one; `make bench` times
# the engine's targets (not a test): BENCH_ARGS='--vs OTHER_BINARY' compares with another build.
BUILD ?= build
CHECKED ?= build-checked
JOBS ?= $(shell nproc)
BENCH_ARGS ?=

.PHONY: deps configure build korvindo run test bench clean

deps:
	bash scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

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
	rm -rf $(BUILD) $(CHECKED) out
