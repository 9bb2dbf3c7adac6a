# Two commands do everything on a fresh Debian 12 machine (as root):
#   make run    install what is missing, build, start the tool wired to the simulated bridge
#   make test   install what is missing, build, run every test headless
SHELL := /bin/bash
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

PACKAGES := g++ cmake ninja-build make pkg-config ccache \
            qt6-base-dev qt6-serialport-dev libgl-dev \
            fonts-arphic-uming fonts-dejavu-core xvfb xauth x11-utils \
            clang libclang-rt-14-dev imagemagick

.PHONY: all deps build test run clean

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
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j $(JOBS)

run: build
	scripts/run-with-simulator.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
