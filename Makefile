# The commands of the README; everything else goes through CMake presets.
.PHONY: test run install deps build-ci build-release clean

deps:
	scripts/install-deps

build-ci: deps
	cmake --preset ci
	cmake --build --preset ci

test: build-ci
	scripts/check-format
	scripts/run-tests build/ci

build-release: deps
	cmake --preset release
	cmake --build --preset release

run: build-release
	scripts/run-kestrup build/release

# Installs Kestrup, its desktop entry and icon under PREFIX (as root for /usr/local).
PREFIX ?= /usr/local
install: build-release
	cmake --install build/release --prefix $(PREFIX)

clean:
	rm -rf build
