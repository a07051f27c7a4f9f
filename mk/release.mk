# The Debian package: `make deb` builds the programs in release mode in their
# own tree (no tests, no benchmarks) and leaves veltrane_<version>_<arch>.deb
# there; `make check-deb` runs lintian on that package, installs it on this
# machine, checks it and removes it again (root or sudo).
#
#   make deb MAINTAINER="Name <address>"    the maintainer of a release
RELEASE_BUILD ?= build-release
MAINTAINER ?=

# Debian's hardening flags, as a Debian build would pass them. CMake reads
# neither CPPFLAGS (-D_FORTIFY_SOURCE=2) nor the environment after the first
# configure, so they go in explicitly each time. Asked at recipe time, once
# install-deps has brought dpkg-dev. The benchmarks' release tree is the same
# directory and takes the same flags, so neither target rebuilds the other's.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
RELEASE_CMAKE_FLAGS = -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"

.PHONY: deb check-deb

deb: deps
	cmake -S . -B $(RELEASE_BUILD) -G $(GENERATOR) $(CMAKE_FLAGS) $(RELEASE_CMAKE_FLAGS) \
	    -DVELTRANE_TESTS=OFF -DVELTRANE_BENCH=OFF \
	    $(if $(MAINTAINER),-DVELTRANE_PACKAGE_MAINTAINER="$(MAINTAINER)")
	cmake --build $(RELEASE_BUILD)
	cd $(RELEASE_BUILD) && cpack -G DEB
	@ls -t $(RELEASE_BUILD)/veltrane_*.deb | head -n 1
	@dpkg-deb -f "$$(ls -t $(RELEASE_BUILD)/veltrane_*.deb | head -n 1)" Maintainer | sed 's/^/maintainer: /'

check-deb: deb
	./scripts/install-deps check-deb
	./packaging/check-deb "$$(ls -t $(RELEASE_BUILD)/veltrane_*.deb | head -n 1)"
