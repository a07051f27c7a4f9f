# Thin wrapper around CMake. `make run` and `make test` are all a fresh
# Debian machine needs: each installs what is missing, builds and goes;
# `make run` only what building and running the window need.
BUILD ?= build
GENERATOR ?= Ninja
CMAKE_FLAGS ?=
# Tests run side by side: each starts its own Xvfb, pseudo-terminals and
# ser2net on free ports.
TEST_JOBS ?= 8

# Further checks that `make test` runs after the test suite; the fragments
# in mk/ may add theirs.
TEST_EXTRA :=

.PHONY: all deps deps-run configure build run test test-suite clean format check-format

all: build

deps:
	./scripts/install-deps

deps-run:
	./scripts/install-deps run

# The tree is configured once. One that `make run` set up without the tests
# is configured again with them when they are asked for.
configure: deps
	@grep -qx 'VELTRANE_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt 2>/dev/null || \
	    cmake -S . -B $(BUILD) -G $(GENERATOR) $(CMAKE_FLAGS) -DVELTRANE_TESTS=ON

build: configure
	cmake --build $(BUILD)

# A tree of its own making has neither the tests nor the benchmarks, which
# need packages that running does not.
run: deps-run
	@test -f $(BUILD)/CMakeCache.txt || \
	    cmake -S . -B $(BUILD) -G $(GENERATOR) $(CMAKE_FLAGS) -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=OFF
	cmake --build $(BUILD) --target veltrane veltrane-board
	./scripts/run-console $(BUILD)

test-suite: build
	ctest --test-dir $(BUILD) --output-on-failure --timeout 300 -j$(TEST_JOBS)

clean:
	rm -rf $(BUILD) build-*

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

check-format:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

-include mk/*.mk

test: test-suite $(TEST_EXTRA)
