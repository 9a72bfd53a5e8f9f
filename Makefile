# Single entry: make run | make test | make package | make bench | make fuzz
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
DEMO ?= $(BUILD)/demo.tvf
CMAKE_FLAGS ?=

.PHONY: all bootstrap build run test test-asan bench fuzz clean package

all: build

bootstrap:
	@bash scripts/bootstrap.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: bootstrap $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(DEMO): build
	$(BUILD)/quillo synth $(DEMO) --seconds 20 --channels 4 --audio

# Without a display (over SSH, in a container) the viewer says so and exits 1; the demo's
# summary and the way to open it on a desktop are printed instead.
run: build $(DEMO)
	@status=1; \
	if [ -x $(BUILD)/quillo-viewer ]; then \
	  $(BUILD)/quillo-viewer $(DEMO); status=$$?; \
	  [ $$status -eq 1 ] || exit $$status; \
	fi; \
	$(BUILD)/quillo info $(DEMO); \
	echo "On a desktop, open it with: $(BUILD)/quillo-viewer $(DEMO)"

# In CI (CI=true) the unit tests run a second time in an ASan+UBSan build...
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	@if [ "$${CI:-}" = true ]; then $(MAKE) --no-print-directory test-asan; fi
	@# ...and every fuzz target, built with clang, runs for a short bounded time.
	@if [ "$${CI:-}" = true ]; then FUZZ_SECONDS=$${FUZZ_SECONDS:-20} $(MAKE) --no-print-directory fuzz; fi

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUILLO_SANITIZE=ON -DQUILLO_GUI=OFF -DQUILLO_BENCH=OFF $(CMAKE_FLAGS)

test-asan: bootstrap $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 900

# The Debian package $(BUILD)/quillo-viewer_VERSION_ARCH.deb: `sudo apt install ./$(BUILD)/quillo-viewer_*.deb`.
package: build
	cd $(BUILD) && cpack -G DEB

bench: build
	@bash scripts/bench.sh $(BUILD)

fuzz: bootstrap
	@bash scripts/fuzz.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
