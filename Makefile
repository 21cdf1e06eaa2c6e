# Keepfire: a thin front over CMake and CTest.
#   make deps   install the missing Debian packages of tools/deps.txt
#   make build  deps, then the Release build (program, tests, assets)
#   make run    build everything and start the game, with its service beside it
#   make service  run the game service alone (SERVICE_ARGS for its options)
#   make package  the Debian package (Release) in build/release
#   make test   build with ASan+UBSan and run every test
#   make bench  run the benchmarks (Release)
#   make fuzz   build the fuzz targets (clang) and run each for FUZZ_SECONDS
#               (60 s), starting from its seeds in tests/fuzz/corpus/<name>
#               (read only; what a run adds goes to build/fuzz/corpus/<name>)
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
RELEASE := build/release
ASAN := build/asan
FUZZDIR := build/fuzz

.PHONY: all deps build run service package test bench fuzz format clean

all: build

deps:
	@sh tools/deps.sh

build: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	@sh tools/run-with-service.sh $(RELEASE)/server/keepfire-service $(RELEASE)/desktop/keepfire $(ARGS)

service: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS) --target keepfire-service
	$(RELEASE)/server/keepfire-service $(SERVICE_ARGS)

package: build
	cd $(RELEASE) && cpack -G DEB
	desktop-file-validate desktop/package/com.vostrelin.keepfire.desktop
	appstreamcli validate --no-net $(RELEASE)/desktop/com.vostrelin.keepfire.metainfo.xml
	@ls -1 $(RELEASE)/keepfire_*.deb

test: deps
	cmake -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DKF_SANITIZE=ON -DKF_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
		SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ctest --output-on-failure --timeout 300 -j $(JOBS)

bench: build
	@set -e; for b in $(RELEASE)/tests/bench_*; do \
		if [ -x "$$b" ]; then echo "== $$b"; "$$b"; fi; \
	done

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZDIR) -DCMAKE_BUILD_TYPE=Debug -DKF_FUZZ=ON -DKF_TESTS=OFF -DKF_BENCH=OFF \
		-DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
	cmake --build $(FUZZDIR) -j $(JOBS)
	@set -e; for f in $(FUZZDIR)/tests/fuzz_*; do \
		name=$$(basename $$f); name=$${name#fuzz_}; \
		mkdir -p $(FUZZDIR)/corpus/$$name; \
		seeds=tests/fuzz/corpus/$$name; [ -d $$seeds ] || seeds=""; \
		echo "== $$name"; \
		UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 -artifact_prefix=$(FUZZDIR)/ \
			$(FUZZDIR)/corpus/$$name $$seeds; \
	done

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
