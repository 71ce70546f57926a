# Every dependency of the project is installed from here, and only here.
DEB_PACKAGES := build-essential cmake ninja-build pkg-config clang lld \
	libboost-system1.74-dev libboost-thread1.74-dev libboost-date-time1.74-dev \
	libboost-filesystem1.74-dev libboost1.74-dev \
	libtinyxml2-dev libcurl4-openssl-dev libgtest-dev libgmock-dev libbenchmark-dev \
	nlohmann-json3-dev libpng-dev openjdk-17-jdk-headless lua5.4 curl python3 \
	libcairo2-dev libpango1.0-dev libfontconfig-dev fonts-wqy-microhei \
	libmpg123-dev libsdl2-dev xvfb xdotool x11-apps

BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench clean

deps:
	@missing=$$(for p in $(DEB_PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		if [ "$$(id -u)" = 0 ]; then \
			echo "installing:" $$missing; \
			apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
		else \
			echo "missing packages; run: sudo apt-get install -y" $$missing; exit 1; \
		fi; \
	fi

# A build folder configured for another source folder (a copied checkout
# brings its old one along) would build that folder's sources: start afresh.
configure: deps
	@if [ -f $(BUILD)/CMakeCache.txt ]; then \
		src=$$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' $(BUILD)/CMakeCache.txt); \
		if [ "$$src" != "$(CURDIR)" ]; then \
			echo "$(BUILD) was configured for $$src; configuring it again for $(CURDIR)"; \
			rm -rf $(BUILD); \
		fi; \
	fi
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/host/qnrun --virtual-time --frames 60 --classpath $(BUILD)/examples/hello/hello.jar examples/hello

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD)
