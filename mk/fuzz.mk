# Fuzzing with libFuzzer, built with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build directory of its own: one small
# harness per decoder or state machine, none with a window (fuzz/).
#
#   make fuzz-short                  each target for FUZZ_SHORT_SECONDS from its
#                                    committed seeds; part of `make test`
#   make fuzz FUZZ_SECONDS=600       each target for FUZZ_SECONDS, growing a
#                                    working corpus in $(FUZZ_BUILD)/fuzz-corpus
#
# Both print each target's runs, seconds and runs per second.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_SHORT_SECONDS ?= 8

# One line per target: fuzz/<name>_fuzz.cpp with its seeds in fuzz/corpus/<name>/.
FUZZ_TARGETS :=
FUZZ_TARGETS += serialcontrol
FUZZ_TARGETS += dispatch
FUZZ_TARGETS += scanreport
FUZZ_TARGETS += framecanvas
FUZZ_TARGETS += encoderstream
FUZZ_TARGETS += linesettings
FUZZ_TARGETS += bytetext
FUZZ_TARGETS += keycode
FUZZ_TARGETS += console
FUZZ_TARGETS += rfc2217
FUZZ_TARGETS += history

.PHONY: fuzz fuzz-short fuzz-build

fuzz-build: deps
	cmake -S . -B $(FUZZ_BUILD) -G $(GENERATOR) -DCMAKE_CXX_COMPILER=clang++ \
	    -DVELTRANE_FUZZ=ON -DVELTRANE_SANITIZE=address,undefined -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=OFF
	cmake --build $(FUZZ_BUILD) --target veltrane_fuzzers

fuzz-short: fuzz-build
	./scripts/fuzz --short $(FUZZ_BUILD) $(FUZZ_SHORT_SECONDS) $(FUZZ_TARGETS)

fuzz: fuzz-build
	./scripts/fuzz $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

TEST_EXTRA += fuzz-short
