# Ulma: `make run` installs what is missing, builds and opens the program;
# `make test` installs, builds and runs every test layer.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD := build
BUILD_SAN := build-san
BUILD_BENCH := build-bench
FUZZ_SECONDES ?= 20
MUTATIONS ?= 300

.PHONY: all deps build run test test-unitaires test-asan test-page test-e2e fuzz bench entrainer entrainer-batterie clean

all: build

deps:
	@scripts/installer-dependances

$(BUILD)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: deps $(BUILD)/Makefile
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/ulma

# Every test layer; the partial targets run one layer each, as make test runs it (same
# build flags, same test environment): scripts/tout-tester defines each layer once.
test: deps
	@JOBS=$(JOBS) scripts/tout-tester

test-unitaires: deps
	@JOBS=$(JOBS) scripts/tout-tester unitaires

# The sanitized tests and the fuzz targets share one clang build.
$(BUILD_SAN)/Makefile: CMakeLists.txt
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" -DULMA_SANITISEURS=ON -DULMA_FUZZ=ON >/dev/null

test-asan: deps
	@JOBS=$(JOBS) scripts/tout-tester asan

test-page: deps
	@JOBS=$(JOBS) scripts/tout-tester page

test-e2e: deps
	@JOBS=$(JOBS) scripts/tout-tester e2e

fuzz: deps $(BUILD_SAN)/Makefile
	cmake --build $(BUILD_SAN) -j$(JOBS)
	scripts/fuzz $(BUILD_SAN) $(FUZZ_SECONDES)
	scripts/environnement-test scripts/balayage-mutations $(BUILD_SAN)/ulma-pilote $(MUTATIONS)

bench: build
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DULMA_BENCH=ON -DULMA_TESTS=OFF >/dev/null
	cmake --build $(BUILD_BENCH) -j$(JOBS)
	scripts/bench $(BUILD_BENCH)

# The note reader's weights, trained on pieces the script writes and renders (needs
# python3-torch, fluidsynth and the four General MIDI SoundFont packages; never part of
# `make test`). Resumes its checkpoint; EPOQUES sets where it stops; ENTRAINEMENT=--neuf
# trains again from the seed alone.
EPOQUES_BATTERIE ?= 40
EPOQUES ?= 40
ENTRAINEMENT ?=
entrainer:
	nice -n 10 /usr/bin/python3 scripts/entrainement/entrainer.py --epoques $(EPOQUES) $(ENTRAINEMENT)

# The drum-hit network: EPOQUES_BATTERIE epochs, resumed from scripts/entrainement/point_sg.pt.
entrainer-batterie:
	nice -n 10 /usr/bin/python3 scripts/entrainement/batterie.py --epoques $(EPOQUES_BATTERIE) $(ENTRAINEMENT)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_BENCH) site/dist
