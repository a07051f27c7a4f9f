# Thin wrapper around CMake. `make run` and `make test` are all a fresh
# Debian machine needs: each installs what is missing, builds and goes.
BUILD ?= build
GENERATOR ?= Ninja
CMAKE_FLAGS ?=

# Further checks that `make test` runs after the test suite; the fragments
# in mk/ add theirs.
TEST_EXTRA :=

.PHONY: all deps configure build run test test-suite clean format check-format

all: build

deps:
	./scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G $(GENERATOR) $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD)

run: configure
	cmake --build $(BUILD) --target veltrane veltrane-board
	./scripts/run-console $(BUILD)

test-suite: build
	ctest --test-dir $(BUILD) --output-on-failure --timeout 300 -j2

clean:
	rm -rf $(BUILD) build-*

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

check-format:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

-include mk/*.mk

test: test-suite $(TEST_EXTRA)
