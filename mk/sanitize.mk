# `make sanitize`: the whole test suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build directory of its own. Any finding
# ends its test with a failure (-fno-sanitize-recover=all); leak reports that
# come from the system libraries listed, with the reason, in
# tests/sanitizer/lsan.supp are not ours and are left out.
SANITIZE_BUILD ?= build-asan
SANITIZE_ENV = \
	ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp

.PHONY: sanitize

sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -G $(GENERATOR) \
	    -DVELTRANE_SANITIZE=address,undefined -DVELTRANE_BENCH=OFF
	cmake --build $(SANITIZE_BUILD)
	$(SANITIZE_ENV) ctest --test-dir $(SANITIZE_BUILD) --output-on-failure --timeout 600 -j2
