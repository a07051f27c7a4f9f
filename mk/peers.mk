# `make bench-peers`: the console beside CuteCom on the same streams at the
# wire's speed, on a private Xvfb (scripts/bench-peers): text lines, then
# continuous scanning (the console's full and plain views beside CuteCom's
# hex view). Not part of `make test`; installs its own packages
# (scripts/install-peer-deps). Both rows run; it fails if either does.
#
#   make bench-peers PEERS_PAIRS=3 PEERS_SECONDS=30
#   make bench-peers PEERS_PROFILE=/tmp/profile    also perf profiles of the console
PEERS_PAIRS ?= 3
PEERS_SECONDS ?= 30
PEERS_PROFILE ?=

.PHONY: bench-peers

PEERS_ARGS = --pairs $(PEERS_PAIRS) --seconds $(PEERS_SECONDS)

bench-peers: deps
	./scripts/install-peer-deps
	cmake -S . -B $(BENCH_BUILD) -G $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) --target veltrane line-feeder
	text=0; scan=0; \
	./scripts/bench-peers $(BENCH_BUILD) $(PEERS_ARGS) \
		$(if $(PEERS_PROFILE),--profile $(PEERS_PROFILE)/text) || text=$$?; \
	./scripts/bench-peers $(BENCH_BUILD) --scan $(PEERS_ARGS) \
		$(if $(PEERS_PROFILE),--profile $(PEERS_PROFILE)/scan) || scan=$$?; \
	[ $$text -eq 0 ] && [ $$scan -eq 0 ]
