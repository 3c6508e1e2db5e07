# Ulma: `make run` installs what is missing, builds and opens the program;
# `make test` installs, builds and runs every test layer.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
BUILD_ASAN := build-asan
BUILD_FUZZ := build-fuzz
BUILD_BENCH := build-bench
FUZZ_SECONDES ?= 20

.PHONY: all deps build run test test-unitaires test-asan test-page test-e2e fuzz bench clean

all: build

deps:
	@scripts/installer-dependances

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/ulma

test: deps
	@scripts/tout-tester

test-unitaires: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-asan: deps
	cmake -S . -B $(BUILD_ASAN) -DCMAKE_BUILD_TYPE=Debug -DULMA_SANITISEURS=ON >/dev/null
	cmake --build $(BUILD_ASAN) -j$(JOBS)
	cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp ctest --output-on-failure -j$(JOBS)

test-page: deps
	cd site && npm test

test-e2e: build
	scripts/environnement-test node --test e2e/

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DULMA_FUZZ=ON -DULMA_TESTS=OFF -DULMA_SANITISEURS=ON >/dev/null
	cmake --build $(BUILD_FUZZ) -j$(JOBS)
	scripts/fuzz $(BUILD_FUZZ) $(FUZZ_SECONDES)

bench: build
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DULMA_BENCH=ON -DULMA_TESTS=OFF >/dev/null
	cmake --build $(BUILD_BENCH) -j$(JOBS)
	scripts/bench $(BUILD_BENCH)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_BENCH) site/dist
