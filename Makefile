# make run   - install what is missing, build (Release) and start the program, with a
#              simulated controller on COM1 unless KESTA_COM1 is set
# make test  - install what is missing, build and run every test offscreen: each in a process
#              of its own, twice over (make test-ctest), then each test program whole, its
#              tests shuffled (make test-whole); TEST_SEED=N replays a printed order
# make bench - install what is missing, build (Release, in build-bench) and print the
#              benchmark table; BENCH_ARGS passes options to kesta-bench
# make test-asan - make test's two runs under AddressSanitizer and UndefinedBehaviorSanitizer
#              (build-asan)
# make fuzz  - build the fuzz targets with clang (build-fuzz) and run each for FUZZ_SECONDS
# make install - build and install under PREFIX (default /usr/local), staged below DESTDIR
# make package - build the Debian package kestaservice_VERSION_ARCH.deb here
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: deps build build-release run test test-ctest test-whole bench clean test-asan build-fuzz fuzz install package

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-release: deps
	@cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-release -j $(JOBS)

# Puts kesta-sim on COM1 unless KESTA_COM1 names a device (see README, "Serial port").
run: build-release
	@bash scripts/run build-release

# Tests must pass in any order and in a process that ran others before them. ctest starts a
# process per test: each runs its test twice (GTEST_REPEAT), so what a test leaves behind meets
# itself. tests/run-whole then runs each program whole, its tests shuffled by TEST_SEED. The seed
# is drawn once per make and printed; a failing order is replayed with make test TEST_SEED=N.
ifeq ($(origin TEST_SEED),undefined)
TEST_SEED := $(shell shuf -i 1-99999 -n 1)
endif
TEST_ORDER = GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=$(TEST_SEED)

test: test-ctest test-whole

test-ctest: build
	@echo "test: GTEST_RANDOM_SEED=$(TEST_SEED) (replay with make test TEST_SEED=$(TEST_SEED))"
	cd $(BUILD) && $(TEST_ORDER) GTEST_REPEAT=2 QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

test-whole: build
	@echo "test-whole: GTEST_RANDOM_SEED=$(TEST_SEED) (replay with make test-whole TEST_SEED=$(TEST_SEED))"
	@bash tests/run-whole $(BUILD) $(TEST_SEED) $(JOBS)

# Sanitizer reports end the program that makes them, so a finding fails its test. Qt's
# own start-up leaks are suppressed by library name in tests/lsan.supp.
SANITIZER_ENV = ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0

test-asan: deps
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTA_SANITIZE=ON >/dev/null
	@$(SANITIZER_ENV) cmake --build build-asan -j $(JOBS)
	@echo "test-asan: GTEST_RANDOM_SEED=$(TEST_SEED) (replay with make test-asan TEST_SEED=$(TEST_SEED))"
	cd build-asan && $(SANITIZER_ENV) $(TEST_ORDER) GTEST_REPEAT=2 QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	@$(SANITIZER_ENV) bash tests/run-whole build-asan $(TEST_SEED) $(JOBS)

FUZZ_SECONDS ?= 60
FUZZERS = fuzz_cfg_load fuzz_msg_handler fuzz_script

build-fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DKESTA_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target $(FUZZERS)

fuzz: build-fuzz
	@bash tests/fuzz/run-fuzzers build-fuzz $(FUZZ_SECONDS) $(FUZZERS)

bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-bench -j $(JOBS) >/dev/null
	@build-bench/bench/kesta-bench $(BENCH_ARGS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# CPack installs into its own staging folder with the prefix /usr, strips the programs and
# asks dpkg-shlibdeps for the dependencies.
package: build
	@rm -f $(BUILD)/kestaservice_*.deb
	@cd $(BUILD) && cpack -G DEB >/dev/null
	@cp -v $(BUILD)/kestaservice_*.deb .

clean:
	rm -rf build build-release build-bench build-asan build-fuzz kestaservice_*.deb
