# The Debian package: `make deb` builds the programs in release mode in their
# own tree (no tests, no benchmarks) and leaves veltrane_<version>_<arch>.deb
# there; `make check-deb` installs that package on this machine, checks it
# and removes it again (root or sudo).
RELEASE_BUILD ?= build-release

.PHONY: deb check-deb

deb: deps
	cmake -S . -B $(RELEASE_BUILD) -G $(GENERATOR) $(CMAKE_FLAGS) \
	    -DCMAKE_BUILD_TYPE=Release -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=OFF
	cmake --build $(RELEASE_BUILD)
	cd $(RELEASE_BUILD) && cpack -G DEB
	@ls -t $(RELEASE_BUILD)/veltrane_*.deb | head -n 1

check-deb: deb
	./packaging/check-deb "$$(ls -t $(RELEASE_BUILD)/veltrane_*.deb | head -n 1)"
