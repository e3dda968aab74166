# The project's commands. Each target does the set-up it needs.
#
#   make demo    build everything and run the demo flight through the real modules
#   make test    build everything and run every test of both builds
#   make build   build both builds
#   make setup   install the Debian packages the builds need (idempotent)

.PHONY: all setup build build-native build-win32 demo test test-native test-win32 format clean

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

demo: build-win32
	@scripts/demo.sh

test: test-native test-win32

test-native: build-native
	@ctest --preset native

test-win32: build-win32
	@ctest --preset win32

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build demo-out
