# Drives CMake; CMake and CTest do the work.
MAKEFLAGS  += --no-print-directory
BUILD      ?= build
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
RUN_DIR    := $(BUILD)/release
TEST_DIR   := $(BUILD)/sanitize
LIMITS_DIR := $(BUILD)/plain
PACKAGE_DIR := $(BUILD)/package
FUZZ_DIR   := $(BUILD)/fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGET ?=

.PHONY: all deps run test build bench install uninstall package check-package format fuzz clean

all: build

# The Debian packages that building and running need; make test and make fuzz install theirs.
deps:
	@scripts/install-deps

# The programs, the builtin libraries and the manual pages in $(RUN_DIR); no test and no
# benchmark. make install and make package install no Debian package: a missing build dependency
# stops them with its name and the command that installs it.
define build_release
	cmake -S . -B $(RUN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	      -DZIRK_BUILD_TESTS=OFF -DZIRK_BUILD_BENCHMARKS=OFF
	cmake --build $(RUN_DIR) -j $(JOBS) --target zirk_programs
endef

build:
	@scripts/install-deps
	$(build_release)

run:
	@scripts/install-deps
	$(build_release)
	@cmake --build $(RUN_DIR) --target zirk_run

# CTest in the tree $(1), with the options $(2), then its skipped tests summed up by reason
# (cmake/SkippedTests.cmake); CTest's exit status is the command's.
ctest_in = cd $(1) && rm -f ctest-results.xml && \
	{ ctest $(2) --output-on-failure -j $(JOBS) --output-junit ctest-results.xml; status=$$?; \
	  cmake -DJUNIT=ctest-results.xml -P $(CURDIR)/cmake/SkippedTests.cmake; exit $$status; }

# The tests under a memory limit, which the sanitizer cannot run under (CTest label `limits`; the
# sanitized tree lists none of them): in a tree without it, optimized as the release build is, as
# the limits they probe depend on that, with only their test program and the programs it runs.
define test_limits
	cmake -S . -B $(LIMITS_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZIRK_BUILD_BENCHMARKS=OFF
	cmake --build $(LIMITS_DIR) -j $(JOBS) --target output_e2e_tests
	$(call ctest_in,$(LIMITS_DIR),-L limits)
endef

test:
	@scripts/install-deps --test
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DZIRK_SANITIZE=ON -DZIRK_BUILD_BENCHMARKS=OFF
	cmake --build $(TEST_DIR) -j $(JOBS)
	$(call ctest_in,$(TEST_DIR))
	$(test_limits)

# The benchmarks over the test host need the test tree: the release build with both.
bench:
	@scripts/install-deps --test
	cmake -S . -B $(RUN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	      -DZIRK_BUILD_TESTS=ON -DZIRK_BUILD_BENCHMARKS=ON
	cmake --build $(RUN_DIR) -j $(JOBS) --target zirk_programs
	cmake --build $(RUN_DIR) -j $(JOBS) --target zirk_bench

install:
	@scripts/install-deps --check
	$(build_release)
	cmake --install $(RUN_DIR) --prefix $(PREFIX)

# Removes what make install put below PREFIX (the list CMake wrote at install time), a changed
# settings file excepted, and the folders that end up empty.
uninstall:
	cmake -DMANIFEST=$(abspath $(RUN_DIR))/install_manifest.txt -DPREFIX=$(PREFIX) \
	      -P cmake/Uninstall.cmake

# A Debian package of an optimized build for the prefix /usr (settings in /etc/zirk), compiled
# and linked with the flags of dpkg-buildflags (cmake/PackageFlags.cmake). MAINTAINER="Name
# <address>" sets the package's Maintainer field.
MAINTAINER ?=
package:
	@scripts/install-deps --check --package
	cmake -S . -B $(PACKAGE_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
	      -DZIRK_BUILD_TESTS=OFF -DZIRK_BUILD_BENCHMARKS=OFF -DZIRK_PACKAGE=ON \
	      $(if $(MAINTAINER),"-DZIRK_PACKAGE_MAINTAINER=$(MAINTAINER)")
	cmake --build $(PACKAGE_DIR) -j $(JOBS)
	cd $(PACKAGE_DIR) && cpack

# Builds the package and checks it in a scratch root (scripts/check-package), with lintian when
# it is installed; not part of test.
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
format:
	@scripts/install-deps --test
	cmake -DCLANG_FORMAT=clang-format -DSOURCE_DIR=$(CURDIR) -P cmake/Format.cmake

clean:
	rm -rf $(BUILD)
