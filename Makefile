# Two commands do everything on a fresh Debian 12 machine (as root):
#   make run    install what is missing, build, start the tool wired to the simulated bridge
#   make test   install what is missing, build, run every test headless, build and check the
#               Debian package, then run the tests again under AddressSanitizer +
#               UndefinedBehaviorSanitizer, then a short run of each fuzzer
#   make fuzz   a longer run of each fuzzer (FUZZ_SECONDS each)
#   make package          the Debian package from the normal build: build/lorvik_<version>_<arch>.deb
#   make package-check    builds it and checks it (lintian, validators, --version, file list); part of make test
SHELL := /bin/bash
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
ASAN_DIR ?= build-asan
FUZZ_DIR ?= build-fuzz
FUZZ_TARGETS := $(patsubst fuzz/fuzz_%.cpp,%,$(wildcard fuzz/fuzz_*.cpp))
FUZZ_SMOKE_SECONDS ?= 10
FUZZ_SECONDS ?= 60
# Extra configure arguments for the normal and the sanitized build, for example
# CMAKE_ARGS='-DLORVIK_TEST_UNITS=protocol;serial'
CMAKE_ARGS ?=

PACKAGES := g++ cmake ninja-build make pkg-config ccache \
            qt6-base-dev qt6-serialport-dev qt6-translations-l10n qt6-l10n-tools qt6-tools-dev libgl-dev \
            fonts-arphic-uming fonts-dejavu-core xvfb xauth x11-utils \
            clang libclang-rt-14-dev imagemagick python3-jsonschema \
            dpkg-dev lintian desktop-file-utils appstream librsvg2-bin file

.PHONY: all deps build test test-normal test-sanitize build-sanitize fuzz-build fuzz-smoke fuzz run clean \
        package package-check

all: build

# Installs only what is missing, so it is quick once everything is there.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	    echo "Installing: $$missing"; \
	    if [ "$$(id -u)" -ne 0 ]; then SUDO=sudo; fi; \
	    $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The stages run one after the other and stop at the first failure. The
# recap names what passed and ends with the normal suite's CTest summary.
test: build
	@$(MAKE) --no-print-directory test-normal
	@$(MAKE) --no-print-directory package-check
	@$(MAKE) --no-print-directory test-sanitize
	@$(MAKE) --no-print-directory fuzz-smoke
	@echo
	@echo "== make test: all stages passed =="
	@echo "package: $$(cat $(BUILD_DIR)/package-check.txt)"
	@echo "fuzzers: $(words $(FUZZ_TARGETS)) targets, $(FUZZ_SMOKE_SECONDS) s each, no findings"
	@echo "suite under ASan+UBSan: $$(grep -h 'tests passed' $(ASAN_DIR)/ctest.log) ($$(cat $(ASAN_DIR)/duration.txt))"
	@echo "suite:"
	@sed -n '/tests passed/,$$p' $(BUILD_DIR)/ctest.log

test-normal: build
	@cd $(BUILD_DIR) && set -o pipefail && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j $(JOBS) \
	    | tee ctest.log

# The Debian package, built by CPack from the normal build (packaging/), and its
# checks (packaging/check-package.sh; what they are: README, "The Debian package").
package: build
	cmake --build $(BUILD_DIR) --target package

package-check: package
	packaging/check-package.sh $(BUILD_DIR)

# Sanitized build and suite in a directory of their own. Any sanitizer report,
# from a test or from a process it started, fails the stage: the tests write
# reports to $(ASAN_DIR)/sanitizer-reports (see tests/CMakeLists.txt).
$(ASAN_DIR)/build.ninja:
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DLORVIK_SANITIZE=ON $(CMAKE_ARGS)

build-sanitize: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)

test-sanitize: deps $(ASAN_DIR)/build.ninja
	@start=$$SECONDS; \
	echo "== Build and tests under AddressSanitizer + UndefinedBehaviorSanitizer ($(ASAN_DIR)) =="; \
	cmake --build $(ASAN_DIR) -j $(JOBS) || exit 1; \
	rm -rf $(ASAN_DIR)/sanitizer-reports && mkdir -p $(ASAN_DIR)/sanitizer-reports; \
	(cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j $(JOBS)) \
	    | tee $(ASAN_DIR)/ctest.log; status=$${PIPESTATUS[0]}; \
	reports=$$(find $(ASAN_DIR)/sanitizer-reports -type f | sort); \
	if [ -n "$$reports" ]; then \
	    for r in $$reports; do echo "---- $$r"; cat "$$r"; done; \
	    echo "Sanitizer reports: $$(echo $$reports | wc -w) (above, kept in $(ASAN_DIR)/sanitizer-reports)"; \
	    exit 1; \
	fi; \
	echo "build and suite took $$(( (SECONDS - start) / 60 )) min $$(( (SECONDS - start) % 60 )) s" \
	    | tee $(ASAN_DIR)/duration.txt; \
	exit $$status

# libFuzzer harnesses (fuzz/), built with clang in a directory of their own.
$(FUZZ_DIR)/build.ninja:
	cmake -S fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_CXX_COMPILER=clang++

fuzz-build: deps $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS)

# Each fuzzer starts from the corpus kept in fuzz/corpus/<target> (read only; the
# regression inputs live there too) and its own working corpus in the build
# directory, which grows from run to run. A finding stops the run and is left
# in $(FUZZ_DIR)/runs/<target>/ as crash-*, leak-*, timeout-* or oom-*.
FUZZ_RUN = for t in $(FUZZ_TARGETS); do \
	    work=$(FUZZ_DIR)/runs/$$t; mkdir -p $$work/corpus; \
	    if ! $(FUZZ_DIR)/fuzz_$$t $$work/corpus fuzz/corpus/$$t -max_total_time=$(1) -timeout=10 \
	            -artifact_prefix=$$work/ > $$work/log 2>&1; then \
	        tail -n 60 $$work/log; \
	        echo "fuzz_$$t FOUND A FAULT; the input: $$(ls -t $$work/crash-* $$work/leak-* $$work/timeout-* $$work/oom-* 2>/dev/null | head -n 1)"; \
	        echo "Reproduce: $(FUZZ_DIR)/fuzz_$$t <that file>"; \
	        exit 1; \
	    fi; \
	    printf 'fuzz_%-13s %s, no findings\n' $$t "$$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' $$work/log)"; \
	done

fuzz-smoke: fuzz-build
	@echo "== Fuzzers, $(FUZZ_SMOKE_SECONDS) s each =="
	@$(call FUZZ_RUN,$(FUZZ_SMOKE_SECONDS))

fuzz: fuzz-build
	@echo "== Fuzzers, $(FUZZ_SECONDS) s each =="
	@$(call FUZZ_RUN,$(FUZZ_SECONDS))

# Pictures of every window into docs/screenshots/ (and at 2x into docs/screenshots/2x/),
# taken on a virtual X display of their own.
.PHONY: screenshots
screenshots: build
	scripts/with-xvfb.sh $(BUILD_DIR)/tools/screenshots/lorvik-screenshots docs/screenshots
	QT_SCALE_FACTOR=2 scripts/with-xvfb.sh $(BUILD_DIR)/tools/screenshots/lorvik-screenshots docs/screenshots/2x
	scripts/with-xvfb.sh $(BUILD_DIR)/tools/screenshots/lorvik-screenshots --lang en docs/screenshots/en

run: build
	scripts/run-with-simulator.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)

# Benchmarks of the exchange window against the simulated bridge; prints a table
# (bench/README.md). BENCH_ARGS=--quick for a smoke run, --only 1,3 for a subset.
BENCH_ARGS ?=
.PHONY: bench
bench: build
	$(BUILD_DIR)/bench/lorvik-bench $(BENCH_ARGS)
