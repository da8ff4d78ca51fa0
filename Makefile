# Thin wrapper over CMake: `make run` does the main job, `make test` runs every test, `make bench`
# times batch runs at growing sample counts (not a test).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test bench clean

deps:
	bash scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	mkdir -p out
	cd out && ../$(BUILD)/korvindo -i demo1

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	scripts/bench $(BUILD)/korvindo

clean:
	rm -rf $(BUILD) out
