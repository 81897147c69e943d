# make test   set-up, sanitizer build, every test
# make run    set-up, optimised build, start the program
# make bench  optimised build with the benchmarks, run them

JOBS ?= $(shell nproc)
CMAKE_GEN = -G Ninja

.PHONY: all setup test run bench clean

all: test

setup:
	@./scripts/setup

test: setup
	@cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVOZ_SANITIZE=ON -DVOZ_UNITY=ON >/dev/null
	@cmake --build build/asan -j $(JOBS)
	@cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)

run: setup
	@cmake -S . -B build/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVOZ_TESTS=OFF >/dev/null
	@cmake --build build/release -j $(JOBS)
	@if [ -x build/release/app/kovenal ]; then exec build/release/app/kovenal; \
	 else echo "Built the libraries; the program itself does not exist yet."; fi

bench: setup
	@cmake -S . -B build/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DVOZ_TESTS=OFF -DVOZ_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)
	@for b in build/bench/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done; true

clean:
	rm -rf build
