# Tests of the installed console; registered with veltrane_test() (see CMakeLists.txt).

# `cmake --install` of this build into a scratch root: every file in its
# place, a desktop entry that starts the console, icons that load, manual
# pages, licence, changelog and AppStream metadata.
veltrane_test(release_install_test KIND unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/release/install_test.cpp)
target_compile_definitions(release_install_test PRIVATE
    VELTRANE_CMAKE="${CMAKE_COMMAND}"
    VELTRANE_BUILD_DIR="${CMAKE_BINARY_DIR}"
    VELTRANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELTRANE_VERSION="${PROJECT_VERSION}"
    VELTRANE_PACKAGE_MAINTAINER="${VELTRANE_PACKAGE_MAINTAINER}"
    $<$<TARGET_EXISTS:veltrane-cli>:VELTRANE_HAS_CLI>)
