# The two commands a person needs: `make run` and `make test`. Both install what is missing.
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test test-sanitizer bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

run: build
	@scripts/run-app

# The whole suite, then the layers without a screen once more under the sanitizers.
test: build
	@scripts/with-display ctest --preset default -j $(JOBS)
	@$(MAKE) --no-print-directory test-sanitizer

SANITIZED_TESTS = orvane_unit_tests orvane_integration_tests orvane_system_tests

test-sanitizer: deps
	@cmake --preset sanitizer >/dev/null
	@cmake --build --preset sanitizer -j $(JOBS) --target $(SANITIZED_TESTS)
	@ctest --preset sanitizer -j $(JOBS)

bench: build
	@scripts/with-display bench/run-all

clean:
	@rm -rf build build-debug build-sanitizer
