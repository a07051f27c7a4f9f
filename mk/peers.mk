# `make bench-peers`: the console beside CuteCom on the same stream of text
# lines at the wire's speed, on a private Xvfb (scripts/bench-peers). Not part
# of `make test`; installs its own packages (scripts/install-peer-deps).
#
#   make bench-peers PEERS_PAIRS=3 PEERS_SECONDS=30
#   make bench-peers PEERS_PROFILE=/tmp/profile    also perf profiles of the console
PEERS_PAIRS ?= 3
PEERS_SECONDS ?= 30
PEERS_PROFILE ?=

.PHONY: bench-peers

bench-peers: deps
	./scripts/install-peer-deps
	cmake -S . -B $(BENCH_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) --target veltrane line-feeder
	./scripts/bench-peers $(BENCH_BUILD) --pairs $(PEERS_PAIRS) --seconds $(PEERS_SECONDS) \
		$(if $(PEERS_PROFILE),--profile $(PEERS_PROFILE))
