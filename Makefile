# The two commands a person needs: `make run` and `make test`. Both install what is missing.
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-sanitizer test-thread-sanitizer fuzz bench format install package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

run: build
	@scripts/run-app

# The whole suite, then the layers without a screen once more under the sanitizers: first
# AddressSanitizer and UndefinedBehaviorSanitizer (with a short run of each fuzz target),
# then ThreadSanitizer, which also runs the real backend's tests on a display.
test: build
	@scripts/with-display ctest --preset default -j $(JOBS)
	@$(MAKE) --no-print-directory test-sanitizer
	@$(MAKE) --no-print-directory test-thread-sanitizer

SANITIZED_TESTS = orvane_unit_tests orvane_integration_tests orvane_system_tests

test-sanitizer: deps
	@cmake --preset sanitizer >/dev/null
	@cmake --build --preset sanitizer -j $(JOBS) --target $(SANITIZED_TESTS) orvane_fuzzers
	@ctest --preset sanitizer -j $(JOBS)

test-thread-sanitizer: deps
	@cmake --preset thread-sanitizer >/dev/null
	@cmake --build --preset thread-sanitizer -j $(JOBS) --target $(SANITIZED_TESTS)
	@scripts/with-display ctest --preset thread-sanitizer -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, in the sanitizer build; prints runs and executions per
# second of each, and keeps what breaks a target in build-sanitizer/fuzz/findings.
FUZZ_SECONDS ?= 60
fuzz: deps
	@cmake --preset sanitizer >/dev/null
	@cmake --build --preset sanitizer -j $(JOBS) --target orvane_fuzzers
	@fuzz/run-fuzzers --build build-sanitizer --seconds $(FUZZ_SECONDS)

bench: build
	@scripts/with-display bench/run-all

# Lays out every C++ source of the tree as .clang-format says.
format: deps
	@git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-19 -i

# The bundle, the launcher, the desktop entry, the icons and the metainfo under PREFIX.
PREFIX ?= /usr/local
install: build
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

# The Debian package, from a build of its own: the distribution's package manager updates
# such an install, so the app does not update itself.
PACKAGE_BUILD = build-package
package: deps
	@cmake -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_SELF_UPDATE=OFF \
	  -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(PACKAGE_BUILD) -j $(JOBS)
	@rm -rf $(PACKAGE_BUILD)/root
	@DESTDIR="$(CURDIR)/$(PACKAGE_BUILD)/root" cmake --install $(PACKAGE_BUILD) --prefix /usr >/dev/null
	@tools/build-deb $(PACKAGE_BUILD)/root build
	@rm -rf $(PACKAGE_BUILD)/root

clean:
	@rm -rf build build-debug build-sanitizer build-tsan $(PACKAGE_BUILD)
