# SPDX-License-Identifier: Apache-2.0
# Convenience front end over CMake. `make demo` runs the SDK's main job on the
# virtual module; `make test` builds and runs the test suite. Each first
# installs the Debian packages the build needs when they are missing.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_TSAN ?= build-tsan
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
# Looked up when a recipe runs, after `deps` may have installed ninja.
GENERATOR   = $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
# In CI a warning of the project's own code fails the build (plain and sanitizers).
WERROR     := $(if $(filter true,$(CI)),-DQUORVANE_WERROR=ON)

.PHONY: all deps build demo test test-asan test-tsan bench clean

all: build

# The packages of the build, the tests and the benchmarks (scripts/install-deps).
deps:
	@scripts/install-deps build test

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release $(WERROR)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Builds only the tool (and the libraries it links), then runs the demo.
demo: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target quorvane_tool
	$(BUILD)/tools/quorvane demo

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(BUILD_ASAN) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=address,undefined $(WERROR)
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

# The tests of what runs on several threads (label "threads") under
# ThreadSanitizer; any report fails them.
test-tsan: deps
	cmake -S . -B $(BUILD_TSAN) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=thread $(WERROR)
	cmake --build $(BUILD_TSAN) -j $(JOBS)
	ctest --test-dir $(BUILD_TSAN) --output-on-failure -j $(JOBS) -L threads

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done
	QUORVANE_LIBRARY=$(BUILD)/src/libquorvane.so /usr/bin/python3 python/bench/bench_score.py

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN)
