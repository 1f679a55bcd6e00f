# Drives CMake; CMake and CTest do the work.
MAKEFLAGS  += --no-print-directory
BUILD      ?= build
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
RUN_DIR    := $(BUILD)/release
TEST_DIR   := $(BUILD)/sanitize
PACKAGE_DIR := $(BUILD)/package
FUZZ_DIR   := $(BUILD)/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGET ?=

.PHONY: all deps run test build bench install package check-package format fuzz clean

all: build

deps:
	@scripts/install-deps

# The programs, the builtin libraries and the manual pages; make test builds the tests.
build: deps
	cmake -S . -B $(RUN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RUN_DIR) -j $(JOBS) --target zirk_programs

run: build
	@cmake --build $(RUN_DIR) --target zirk_run

test: deps
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DZIRK_SANITIZE=ON -DZIRK_BUILD_BENCHMARKS=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(RUN_DIR) --target zirk_bench

install: build
	cmake --install $(RUN_DIR) --prefix $(PREFIX)

# A Debian package of an optimized build for the prefix /usr (settings in /etc/zirk).
package: deps
	cmake -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	      -DZIRK_BUILD_TESTS=OFF -DZIRK_BUILD_BENCHMARKS=OFF -DZIRK_PACKAGE=ON
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack

# Builds the package and checks it in a scratch root (scripts/check-package); not part of test.
check-package:
	@scripts/check-package

# The fuzz targets, built with clang and libFuzzer, each run for FUZZ_SECONDS (FUZZ_TARGET=<name>
# builds and runs that one alone); scripts/fuzz tells what it runs.
fuzz:
	@scripts/install-deps --fuzz
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRK_FUZZ=ON \
	      -DZIRK_BUILD_BENCHMARKS=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(if $(FUZZ_TARGET),fuzz_$(FUZZ_TARGET),zirk_fuzz)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_TARGET=$(FUZZ_TARGET) scripts/fuzz $(FUZZ_DIR)

# Lays out every C++ file as .clang-format says; make test fails on a file that differs.
format: deps
	cmake -DCLANG_FORMAT=clang-format -DSOURCE_DIR=$(CURDIR) -P cmake/Format.cmake

clean:
	rm -rf $(BUILD)
