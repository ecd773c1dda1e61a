# make run   - install what is missing, build (Release) and start the program, with a
#              simulated controller on COM1 unless KESTA_COM1 is set
# make test  - install what is missing, build and run every test offscreen
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build build-release run test clean

deps:
	@bash scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-release: deps
	@cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build build-release -j $(JOBS)

# Puts kesta-sim on COM1 unless KESTA_COM1 names a device (see README, "Serial port").
run: build-release
	@bash scripts/run build-release

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf build build-release
