# The project's commands (docs/building.md has a table of every target). Each target does the
# set-up it needs.
#
#   make demo    build the Windows build and run the demo flights through the real modules
#   make test    build the four tested builds side by side (native, win32, bench, fuzz) and run
#                every test of each, each part's output printed whole when it ends
#   make build   build the native and the Windows builds (build-native, build-win32)
#   make gaugehost  build the native gaugehost to use (build/optimised: optimised, no
#                sanitizers), with the server and the native modules
#   make release build the Windows build and write the release into dist/: the modules' archive,
#                gaugehost's archive, the changelog and their SHA256SUMS
#   make bench   every speed figure beside its goal: one update of every gauge against its
#                floor (its texts copied) and a formatting-only baseline, replays of 1 M updates
#                natively and under Wine beside the modules' own limit, a chart of a 1 M-row log,
#                the lock under Wine, then the workbench's figures in both builds; written into
#                docs/speed-figures.md with the commit, the date and the processor
#   make docs-images  the pictures of the README and docs/ into docs/images/: the demo's
#                snapshots and the Windows build's browser tests' screenshots
#   make fuzz    fuzz the gauges and the host's parsers, FUZZ_SECONDS each (default 600) on every
#                core, with clang's libFuzzer
#   make setup   install the Debian packages the builds need (idempotent)

FUZZ_SECONDS ?= 600

.PHONY: all setup build build-native build-win32 build-fuzz build-bench gaugehost demo test \
	test-native test-win32 test-fuzz test-bench fuzz bench release docs-images format clean

all: build

setup:
	@sh scripts/setup.sh

build: build-native build-win32

build-native: setup
	@cmake --preset native >/dev/null
	@cmake --build --preset native

build-win32: setup
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32
	@scripts/wine-prefix.sh build/win32/wineprefix

gaugehost: setup
	@cmake --preset optimised >/dev/null
	@cmake --build --preset optimised

build-bench: setup
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench

build-fuzz: setup
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz

demo: build-win32
	@scripts/demo.sh

test: setup
	@scripts/test-all.sh

test-native: build-native
	@ctest --preset native

test-win32: build-win32
	@scripts/test-win32.sh

test-bench: build-bench
	@ctest --preset bench

bench: build-bench gaugehost build-win32
	@scripts/speed-figures.sh docs/speed-figures.md

docs-images: demo
	@scripts/docs-images.sh

release: build-win32
	@scripts/release.sh

test-fuzz: build-fuzz
	@ctest --preset fuzz

fuzz: build-fuzz
	@scripts/fuzz.sh build/fuzz build/fuzz/fuzz-long $(FUZZ_SECONDS) build/fuzz/fuzz-seeds \
		tests/fuzz/corpus

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build demo-out dist
