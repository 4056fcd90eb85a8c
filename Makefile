# Quarvin.light: `make run` and `make test` set up a fresh Debian 12 machine
# (installing whatever Debian packages are missing), build, and run.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS       ?= $(shell nproc)
LIST       ?= $(BUILD)/sample/sample.kv

PACKAGES := cmake g++ make pkg-config ccache qt6-base-dev libgl-dev libzip-dev libdeflate-dev libisal-dev \
	zip unzip python3 bc xvfb xauth imagemagick x11-apps x11-utils poppler-utils \
	fonts-liberation2 ncdu gdu shared-mime-info cups openbox xdotool qt6-translations-l10n \
	lintian desktop-file-utils appstream bash-completion librsvg2-bin dpkg-dev fakeroot file man-db \
	rapidjson-dev

FUZZ_PACKAGES := clang libclang-rt-14-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps fuzz-deps build asan test run package bench compare fuzz clean

all: build

deps fuzz-deps: PKGS = $(if $(filter fuzz-deps,$@),$(FUZZ_PACKAGES),$(PACKAGES))
deps fuzz-deps:
	@missing=$$(for p in $(PKGS); do \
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

# Everything again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the window suites included.
asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUARVIN_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build asan
	cd $(BUILD) && ctest --output-on-failure -j 2
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j 2

# With a display the window opens on the list file; without one it runs
# under Xvfb with a window manager, saves a screenshot and prints its path
# and the root listing.
run: build
	@echo "List file: $(LIST)"
	@if [ -n "$$DISPLAY" ]; then \
		$(BUILD)/app/quarvin-light "$(LIST)"; \
	else \
		app/screenshot.sh $(BUILD) "$(LIST)" $(BUILD)/screenshot.png && \
		$(BUILD)/cli/kvtool info "$(LIST)"; \
	fi

# The Debian package, in $(BUILD): quarvin-light_VERSION_ARCH.deb, installable
# with `apt install ./$(BUILD)/quarvin-light_*.deb`.
package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	bench/open_save.sh $(BUILD)

# One table: every operation beside its peer on 100 000 and 1 000 000 records.
compare: build
	bench/compare.sh $(BUILD)

# libFuzzer on the stream reader and the whole open path, FUZZ_SECONDS each,
# starting from the committed seed corpus (copied, so the corpus in git only
# grows by hand). Crashes, hangs and leaks are written to $(FUZZ_BUILD).
fuzz: deps fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DQUARVIN_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for t in stream open; do \
		mkdir -p $(FUZZ_BUILD)/corpus-$$t && cp -n fuzz/corpus/$$t/* $(FUZZ_BUILD)/corpus-$$t/ && \
		echo "fuzz_$$t for $(FUZZ_SECONDS) s" && \
		$(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
			-artifact_prefix=$(FUZZ_BUILD)/fuzz_$$t- $(FUZZ_BUILD)/corpus-$$t > $(FUZZ_BUILD)/fuzz_$$t.log 2>&1; \
		rc=$$?; tail -n 3 $(FUZZ_BUILD)/fuzz_$$t.log; [ $$rc -eq 0 ] || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
