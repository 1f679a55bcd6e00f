# Drives CMake; CMake and CTest do the work.
MAKEFLAGS  += --no-print-directory
BUILD      ?= build
JOBS       ?= $(shell nproc)
RUN_DIR    := $(BUILD)/release
TEST_DIR   := $(BUILD)/sanitize

.PHONY: all deps run test build bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(RUN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(RUN_DIR) -j $(JOBS)

run: build
	@cmake --build $(RUN_DIR) --target zirk_run

test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DZIRK_SANITIZE=ON -DZIRK_BUILD_BENCHMARKS=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(RUN_DIR) --target zirk_bench

clean:
	rm -rf $(BUILD)
