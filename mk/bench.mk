# Benchmarks and the soak run, each in a release build of its own directory.
# Neither belongs to `make test`: figures are measured, never asserted. The
# programs are built as the package builds them (RELEASE_CMAKE_FLAGS, in
# release.mk).
#
#   make bench                    one table of medians beside the line's figures
#   make soak SOAK_SECONDS=60     try the soak for a minute (an hour each by default)
BENCH_BUILD ?= build-release
BENCH_RUNS ?= 5
BENCH_STREAM_SECONDS ?= 5
BENCH_MEMORY_RUNS ?= 3
BENCH_MEMORY_SECONDS ?= 60
BENCH_STARTUP_RUNS ?= 10
BENCH_TEXT_RUNS ?= 3
BENCH_TEXT_SECONDS ?= 30
SOAK_SECONDS ?= 3600

.PHONY: bench soak bench-build

bench-build: deps
	cmake -S . -B $(BENCH_BUILD) -G $(GENERATOR) $(CMAKE_FLAGS) $(RELEASE_CMAKE_FLAGS) \
	    -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=ON
	cmake --build $(BENCH_BUILD) --target benchmarks

# The console's CPU per MB of text is measured on the real window, driven
# with xdotool and read back through the clipboard (xclip).
bench: bench-build
	./scripts/install-peer-deps --console-only
	$(BENCH_BUILD)/bench/bench-table --runs $(BENCH_RUNS) --stream-seconds $(BENCH_STREAM_SECONDS) \
		--memory-runs $(BENCH_MEMORY_RUNS) --memory-seconds $(BENCH_MEMORY_SECONDS) \
		--startup-runs $(BENCH_STARTUP_RUNS) \
		--text-runs $(BENCH_TEXT_RUNS) --text-seconds $(BENCH_TEXT_SECONDS)

soak: bench-build
	SOAK_SECONDS=$(SOAK_SECONDS) ./scripts/soak $(BENCH_BUILD)
