# The user's commands: make run, make test, make bench (and make fuzz for long fuzzing runs, make accuracy
# for the batch reader's accuracy on damaged sheets).
SHELL := /bin/bash
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
BUILD := build
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS ?= 3600

.PHONY: run test bench fuzz accuracy deps configure programs build build-asan clean

deps:
	@scripts/install-deps

# The window and the four programs, without the tests and benchmarks (what make run needs).
PROGRAMS := marksheet marksheet-read marksheet-review marksheet-score marksheet-form

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: programs
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
	  exec $(BUILD)/app/marksheet; \
	else \
	  echo "No display here: the window needs a desktop (start it there with $(BUILD)/app/marksheet)."; \
	  if [ -x $(BUILD)/tools/read/marksheet-read ]; then \
	    echo "Reading the built-in sample sheet with the batch reader instead:"; \
	    $(BUILD)/tools/read/marksheet-read --sample; \
	  fi; \
	fi

test: build
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMARKSHEET_SANITIZE=address,undefined $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@echo "== tests, normal build"
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@echo "== tests, AddressSanitizer and UndefinedBehaviorSanitizer build"
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)
	@echo "== concurrency tests, ThreadSanitizer build"
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARKSHEET_SANITIZE=thread $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target concurrency_tests
	@cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -L concurrency
	@echo "== fuzz smoke: regressions replayed, then a fixed set of inputs for each fuzz target (about 15 s each)"
	@FUZZ_BUILD=$(FUZZ_BUILD) JOBS=$(JOBS) fuzz/run --smoke

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@if [ -x bench/run ]; then bench/run build-bench; else for b in build-bench/bench/*_bench; do $$b; done; fi

# A fixed set of damaged sheets read by marksheet-read: the table of damage against exact, flagged and
# silently wrong reads (the accuracy table in docs/accuracy.md). ACCURACY_SET=random:COUNT:SEED reads COUNT fresh
# random mixes instead, ACCURACY_SET=random-photo:COUNT:SEED as many random phone photos.
ACCURACY_SET ?= accuracy
accuracy: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target marksheet-read damage_sheets
	@tests/accuracy/run-accuracy $(BUILD) $(ACCURACY_SET)

fuzz: deps
	@FUZZ_BUILD=$(FUZZ_BUILD) JOBS=$(JOBS) fuzz/run $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) build-bench
