# Fuzzing with libFuzzer, built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build directory of its own: one small
# harness per decoder or state machine, none with a window (fuzz/). `make
# test` does not fuzz: it replays each harness once over its committed seeds
# (the tests fuzz_seeds_<name>). Fuzzing for a while is here, and in CI.
#
#   make fuzz-short                  each target for FUZZ_SHORT_SECONDS from its
#                                    committed seeds, keeping nothing
#   make fuzz FUZZ_SECONDS=600       each target for FUZZ_SECONDS, growing a
#                                    working corpus in $(FUZZ_BUILD)/fuzz-corpus
#
# Both print each target's runs, seconds and runs per second.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_SHORT_SECONDS ?= 8

# Every harness with seeds: fuzz/<name>_fuzz.cpp, seeds in fuzz/corpus/<name>/.
FUZZ_TARGETS := $(sort $(notdir $(wildcard fuzz/corpus/*)))

.PHONY: fuzz fuzz-short fuzz-build

fuzz-build:
	./scripts/install-deps fuzz
	cmake -S . -B $(FUZZ_BUILD) -G $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS) \
	    -DVELTRANE_FUZZ=ON -DVELTRANE_SANITIZE=address,undefined -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=OFF
	cmake --build $(FUZZ_BUILD) --target veltrane_fuzzers

fuzz-short: fuzz-build
	./scripts/fuzz --short $(FUZZ_BUILD) $(FUZZ_SHORT_SECONDS) $(FUZZ_TARGETS)

fuzz: fuzz-build
	./scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)
