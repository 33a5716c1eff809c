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
# Each phase of `make test` adds its wall and CPU time here; the summary reads them.
PHASE_LOG      := $(BUILD_DIR)/phase-times.txt

# Every build tree compiles the sources of a folder as one unit (DEVEV_UNITY_BUILD), the test
# programs' own code without optimization (DEVEV_UNOPTIMIZED_TEST_CODE), and keeps of the debug
# information what is read: line tables, for stack traces, sanitizer reports and profiles (a tree
# of your own for a debugger: see README).
LANE_FLAGS     := -G Ninja -DDEVEV_UNITY_BUILD=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
	"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" -DDEVEV_UNOPTIMIZED_TEST_CODE=ON
# ccache, when the machine has it, keeps the objects between builds and clean clones; nothing
# depends on it. Depend mode spares each miss a run of the preprocessor.
CCACHE         ?= $(shell command -v ccache 2>/dev/null)
ifneq ($(CCACHE),)
LANE_FLAGS     += -DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)
export CCACHE_DEPEND ?= 1
export CCACHE_BASEDIR ?= $(CURDIR)
endif

.PHONY: all deps configure build run test test-main test-sanitize test-tsan test-fuzz fuzz fuzz-run bench \
	model-run \
	format format-check clean main-build main-tests sanitize-build sanitize-tests tsan-build \
	tsan-tests fuzz-build fuzz-targets

all: build

deps:
	./scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) $(LANE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: deps
	$(MAKE) main-build

main-build: $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the application on the desktop (its sheets and settings are the user's own).
run: build
	./$(BUILD_DIR)/src/DEVEV/DEVEV

test-main: build
	$(MAKE) main-tests

main-tests:
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The engine's tests and the storage tests again, built with the address and undefined-behaviour
# sanitizers (no window: the storage code uses QtCore only).
$(SANITIZE_DIR)/build.ninja:
	cmake -S . -B $(SANITIZE_DIR) $(LANE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DDEVEV_SANITIZE=ON \
	    -DDEVEV_BUILD_UI=OFF -DDEVEV_BUILD_STORAGE=ON -DDEVEV_BUILD_BENCH=OFF \
	    -DDEVEV_BUILD_FUZZ_REPLAYS=OFF $(CMAKE_FLAGS)

test-sanitize: deps
	$(MAKE) sanitize-build
	$(MAKE) sanitize-tests

sanitize-build: $(SANITIZE_DIR)/build.ninja
	cmake --build $(SANITIZE_DIR) -j $(JOBS)

sanitize-tests:
	cd $(SANITIZE_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The rates service's tests with the thread sanitizer: its fetches run on their own threads; and
# the first evaluation of a sheet opened, which runs beside the building of the editor's document.
$(TSAN_DIR)/build.ninja:
	cmake -S . -B $(TSAN_DIR) $(LANE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DDEVEV_SANITIZE_THREAD=ON \
	    -DDEVEV_BUILD_UI=OFF -DDEVEV_BUILD_BENCH=OFF $(CMAKE_FLAGS)

test-tsan: deps
	$(MAKE) tsan-build
	$(MAKE) tsan-tests

tsan-build: $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS) --target core_rates_tests core_document_tests

tsan-tests:
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_DIR)/tests/core_rates_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_DIR)/tests/core_document_tests \
	    --gtest_filter='BackgroundEvaluation.*'

# libFuzzer over the engine (clang, address and undefined-behaviour sanitizers), then every input
# of the corpus replayed without sanitizers against the time limit.
$(FUZZ_DIR)/build.ninja:
	cmake -S . -B $(FUZZ_DIR) $(LANE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_CXX_COMPILER=clang++ -DDEVEV_BUILD_FUZZ=ON -DDEVEV_BUILD_UI=OFF \
	    -DDEVEV_BUILD_BENCH=OFF $(CMAKE_FLAGS)

fuzz-run: deps build
	$(MAKE) fuzz-build
	$(MAKE) fuzz-targets

fuzz-build: $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS)

fuzz-targets:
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
	$(MAKE) model-run

# The storage model's wide run beside the fuzzers: MODEL_SEEDS seeded runs of MODEL_STEPS steps
# each, on every core (JOBS), from MODEL_FIRST_SEED, or from a seed the clock gives, which it prints
# (`make test` runs a few short ones); kinds of step are left out by name
# (MODEL_LEAVE_OUT=race,dieAt). Every failing seed's shrunk case is printed and written to
# $(BUILD_DIR)/model-cases, ready to be kept in tests/DevevUI/storage/model-cases.
MODEL_SEEDS      ?= 20000
MODEL_STEPS      ?= 200
MODEL_FIRST_SEED ?=
MODEL_LEAVE_OUT  ?=
model-run: build
	MODEL_SEEDS=$(MODEL_SEEDS) MODEL_STEPS=$(MODEL_STEPS) MODEL_FIRST_SEED=$(MODEL_FIRST_SEED) \
	    MODEL_LEAVE_OUT=$(MODEL_LEAVE_OUT) JOBS=$(JOBS) \
	    ./scripts/model-run $(BUILD_DIR)/tests/ui_storage_tests $(CURDIR)/$(BUILD_DIR)/model-cases

test-fuzz:
	$(MAKE) fuzz-run SECONDS_TO_RUN=$(TEST_FUZZ_SECONDS) RUN_FUZZ_TARGETS="$(TEST_FUZZ_TARGETS)"

# Each phase prints its wall and CPU time as it ends, and all of them at the end.
TIMED := ./scripts/timed $(PHASE_LOG)
SUBMAKE := $(MAKE) --no-print-directory

test:
	@mkdir -p $(BUILD_DIR) && : >$(PHASE_LOG)
	@$(TIMED) "set-up" ./scripts/install-deps
	@$(TIMED) "format check" $(SUBMAKE) format-check
	@$(TIMED) "build: main" $(SUBMAKE) main-build
	@$(TIMED) "tests: main" $(SUBMAKE) main-tests
	@$(TIMED) "build: sanitizers" $(SUBMAKE) sanitize-build
	@$(TIMED) "tests: sanitizers" $(SUBMAKE) sanitize-tests
	@$(TIMED) "build: thread sanitizer" $(SUBMAKE) tsan-build
	@$(TIMED) "tests: thread sanitizer" $(SUBMAKE) tsan-tests
	@$(TIMED) "build: fuzz targets" $(SUBMAKE) fuzz-build
	@$(TIMED) "fuzzing and replays" $(SUBMAKE) fuzz-targets SECONDS_TO_RUN=$(TEST_FUZZ_SECONDS) \
	    RUN_FUZZ_TARGETS="$(TEST_FUZZ_TARGETS)"
	@echo "== make test: every phase"
	@./scripts/timed --summary $(PHASE_LOG)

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
