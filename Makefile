# make test   set-up, sanitizer build, every test
# make run    set-up, optimised build, start the program
# make bench  optimised build with the benchmarks, run them

JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja
# The sanitizers' options of every test; each test carries the same in its
# ctest environment (VOZ_TEST_ENVIRONMENT in cmake/Voz.cmake, where the
# reason for intercept_tls_get_addr=0 is), so a plain ctest or a test
# executable run by hand with these behaves as in make test.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all setup test run bench clean

all: test

setup:
	@./scripts/setup

# The build that ships: make run's, with the tests of the engine's layers
# (and the runtime library under them) built beside it. Code the optimiser
# treats otherwise, and code that runs only outside the sanitizers, is
# tested where it runs.
RELEASE_CONFIG = -DCMAKE_BUILD_TYPE=Release -DVOZ_UNITY=ON
RELEASE_SUITES = test_rtl test_foundation test_storage test_components test_sql

# The optimised build compiles while the sanitizer tests run, at the
# lowest priority: the tests keep the processors whenever they want them,
# and the build takes what they leave, the time their processes wait on a
# pipe, a lock, a child or the clock (the user's-day run waits minutes
# alone). Its output waits in a file until the tests have reported.
test: setup
	@cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVOZ_SANITIZE=ON -DVOZ_UNITY=ON >/dev/null
	@cmake --build build/asan -j $(JOBS)
	@cmake -S . -B build/release $(CMAKE_GEN) $(RELEASE_CONFIG) -DVOZ_TESTS=ON >/dev/null
	@nice -n 19 cmake --build build/release -j $(JOBS) --target $(RELEASE_SUITES) >build/release-build.log 2>&1 & \
	 build=$$!; \
	 (cd build/asan && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)); tests=$$?; \
	 wait $$build; built=$$?; \
	 cat build/release-build.log; \
	 [ $$tests -eq 0 ] && [ $$built -eq 0 ]
	@cd build/release && ctest --output-on-failure -j $(JOBS) -R '^($(shell echo $(RELEASE_SUITES) | tr ' ' '|')):'

run: setup
	@cmake -S . -B build/release $(CMAKE_GEN) $(RELEASE_CONFIG) -DVOZ_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)
	@if [ -x build/release/app/kovenal ]; then exec build/release/app/kovenal; \
	 else echo "Built the libraries; the program itself does not exist yet."; fi

bench: setup
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVOZ_TESTS=OFF -DVOZ_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done; true

clean:
	rm -rf build
