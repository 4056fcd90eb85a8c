# Quarvin.light: `make run` and `make test` set up a fresh Debian 12 machine
# (installing whatever Debian packages are missing), build, and run.

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
LIST       ?= $(BUILD)/sample/sample.kv

PACKAGES := cmake g++ make pkg-config ccache qt6-base-dev libgl-dev libzip-dev libdeflate-dev \
	zip unzip python3 bc xvfb xauth imagemagick x11-apps x11-utils poppler-utils \
	fonts-liberation2 ncdu shared-mime-info cups

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build asan test run bench clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		echo "Installing missing packages:" $$missing; \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# The core libraries and their suites again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUARVIN_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build asan
	cd $(BUILD) && ctest --output-on-failure -j 2
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j 2

# With a display the window opens on the list file; without one it runs
# under Xvfb, saves a screenshot and prints its path and the root listing.
run: build
	@echo "List file: $(LIST)"
	@if [ -n "$$DISPLAY" ]; then \
		$(BUILD)/app/quarvin-light "$(LIST)"; \
	else \
		app/screenshot.sh $(BUILD) "$(LIST)" $(BUILD)/screenshot.png && \
		$(BUILD)/cli/kvtool info "$(LIST)"; \
	fi

bench: build
	bench/open_save.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
