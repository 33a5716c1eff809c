# Front door: `make test` and `make run` do all set-up on a fresh Debian 12 machine.

BUILD_DIR      ?= build
SANITIZE_DIR   ?= build-sanitize
TSAN_DIR       ?= build-tsan
FUZZ_DIR       ?= build-fuzz
CORPUS_DIR     ?= fuzz-corpus
# How long `make fuzz` runs each fuzz target; `make test` runs a shortened pass.
FUZZ_SECONDS   ?= 60
TEST_FUZZ_SECONDS ?= 20
# The slowest input a fuzz target may take, timed again without sanitizers; a target may set its
# own (FUZZ_LIMIT_MS_<target>): a whole sheet of up to 4 KiB may take 50 ms.
FUZZ_LIMIT_MS  ?= 10
FUZZ_LIMIT_MS_fuzz_sheet ?= 50
# An editing session evaluates its sheet whole after each of up to 64 steps, to compare.
FUZZ_LIMIT_MS_fuzz_edits ?= 100
# A share link may inflate to 4 MiB of JSON before it is refused; reading that much, and linking
# and reading the sheet again, takes some 50 ms.
FUZZ_LIMIT_MS_fuzz_sharelink ?= 150
# An image attach writes its files to disk.
FUZZ_LIMIT_MS_fuzz_image ?= 50
FUZZ_TARGETS   := fuzz_line fuzz_sheet fuzz_edits fuzz_sharelink fuzz_manifest fuzz_image
# `make test` leaves the editing sessions to the tests' own short differential pass.
TEST_FUZZ_TARGETS ?= $(filter-out fuzz_edits,$(FUZZ_TARGETS))
RUN_FUZZ_TARGETS ?= $(FUZZ_TARGETS)
JOBS           ?= $(shell nproc)
FORMAT_DIRS    := src tests bench fuzz tools
CMAKE_FLAGS    ?=

.PHONY: all deps configure build run test test-main test-sanitize test-tsan test-fuzz fuzz fuzz-run bench \
	format format-check clean

all: build

deps:
	./scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the application on the desktop (its sheets and settings are the user's own).
run: build
	./$(BUILD_DIR)/src/DEVEV/DEVEV

test-main: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The engine's tests and the storage tests again, built with the address and undefined-behaviour
# sanitizers (no window: the storage code uses QtCore only).
$(SANITIZE_DIR)/build.ninja:
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDEVEV_SANITIZE=ON \
	    -DDEVEV_BUILD_UI=OFF -DDEVEV_BUILD_STORAGE=ON -DDEVEV_BUILD_BENCH=OFF $(CMAKE_FLAGS)

test-sanitize: deps $(SANITIZE_DIR)/build.ninja
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The rates service's tests with the thread sanitizer: its fetches run on their own threads.
$(TSAN_DIR)/build.ninja:
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDEVEV_SANITIZE_THREAD=ON \
	    -DDEVEV_BUILD_UI=OFF -DDEVEV_BUILD_BENCH=OFF $(CMAKE_FLAGS)

test-tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS) --target core_rates_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_DIR)/tests/core_rates_tests

# libFuzzer over the engine (clang, address and undefined-behaviour sanitizers), then every input
# of the corpus replayed without sanitizers against the time limit.
$(FUZZ_DIR)/build.ninja:
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_COMPILER=clang++ -DDEVEV_BUILD_FUZZ=ON -DDEVEV_BUILD_UI=OFF \
	    -DDEVEV_BUILD_BENCH=OFF $(CMAKE_FLAGS)

fuzz-run: deps build $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@set -e; for entry in $(foreach t,$(RUN_FUZZ_TARGETS),$(t):$(or $(FUZZ_LIMIT_MS_$(t)),$(FUZZ_LIMIT_MS))); do \
	    target=$${entry%%:*}; limit=$${entry#*:}; \
	    corpus=$(CORPUS_DIR)/$$target; \
	    seeds=./scripts/$$(echo $$target | tr _ -)-seeds; [ -x "$$seeds" ] || seeds=./scripts/fuzz-seeds; \
	    [ -d "$$corpus" ] || $$seeds bench/fixtures/mixed-1000.txt "$$corpus"; \
	    echo "== $$target for $(SECONDS_TO_RUN) s"; \
	    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	        $(FUZZ_DIR)/fuzz/$$target -max_total_time=$(SECONDS_TO_RUN) -max_len=4096 \
	        -timeout=10 -print_final_stats=1 "$$corpus"; \
	    $(BUILD_DIR)/fuzz/$$(echo $$target | sed 's/^fuzz_/replay_/') $$limit "$$corpus"; \
	done

fuzz:
	$(MAKE) fuzz-run SECONDS_TO_RUN=$(FUZZ_SECONDS)

test-fuzz:
	$(MAKE) fuzz-run SECONDS_TO_RUN=$(TEST_FUZZ_SECONDS) RUN_FUZZ_TARGETS="$(TEST_FUZZ_TARGETS)"

test: format-check test-main test-sanitize test-tsan test-fuzz

bench: build
	@set -e; for b in $(BUILD_DIR)/bench/bench_*; do \
	    [ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

format:
	find $(FORMAT_DIRS) -name '*.cpp' -o -name '*.h' | xargs clang-format -i

# Fails, naming the lines, when a source file differs from what `make format` would make of it.
format-check:
	find $(FORMAT_DIRS) -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(TSAN_DIR) $(FUZZ_DIR) $(CORPUS_DIR)
