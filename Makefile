# Every dependency of the project is installed from here, and only here.
# Tools run on the build machine; the libraries (with the JDK, whose jni.h
# and libjvm the core links) are linked, so a device build installs them
# again in the device's architecture (cross-test: PACKAGE:ARCH).
DEB_TOOLS := build-essential cmake ninja-build pkg-config clang lld lua5.4 curl python3 \
	fonts-wqy-microhei xvfb xdotool x11-apps
DEB_LIBS := libboost-system1.74-dev libboost-thread1.74-dev libboost-date-time1.74-dev \
	libboost-filesystem1.74-dev libboost1.74-dev \
	libtinyxml2-dev libcurl4-openssl-dev libgtest-dev libgmock-dev \
	nlohmann-json3-dev libpng-dev openjdk-17-jdk-headless \
	libcairo2-dev libpango1.0-dev libfontconfig-dev \
	libmpg123-dev libsdl2-dev
# The benchmarks', which a device build leaves out.
DEB_BENCH_LIBS := libbenchmark-dev
# A device build's own tools: Debian's cross compiler for ARCH and the
# emulator its tests run under (through binfmt_misc).
DEB_CROSS_TOOLS = crossbuild-essential-$(ARCH) qemu-user-static binfmt-support
DEB_PACKAGES := $(DEB_TOOLS) $(DEB_LIBS) $(DEB_BENCH_LIBS)

BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test bench clean cross-arch cross-deps cross-test

# Installs what of $(1) is missing (NAME or NAME:ARCH; a package for every
# architecture, such as a header-only library, counts as NAME:ARCH too).
define install_missing
	@installed() { dpkg-query -W -f='$${Status}\n' "$$1" 2>/dev/null | grep -q 'install ok installed'; }; \
	missing=$$(for p in $(1); do \
		installed $$p && continue; \
		name=$${p%%:*}; [ "$$name" != "$$p" ] && installed $$name && \
			[ "$$(dpkg-query -W -f='$${Architecture}' $$name 2>/dev/null)" = all ] && continue; \
		echo $$p; done); \
	if [ -n "$$missing" ]; then \
		if [ "$$(id -u)" = 0 ]; then \
			echo "installing:" $$missing; \
			apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
		else \
			echo "missing packages; run: sudo apt-get install -y" $$missing; exit 1; \
		fi; \
	fi
endef

deps:
	$(call install_missing,$(DEB_PACKAGES))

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

# A device build: make cross-test ARCH=armhf (32-bit ARM) or ARCH=arm64.
# Cross-compiled with Debian's compiler against the ARCH builds of the same
# libraries, into build-ARCH, without the benchmarks; every test runs under
# qemu-user, which binfmt_misc starts for each ARM program (so a test that
# starts qnrun starts the ARM one too).
ARCH ?=
CROSS_BUILD = build-$(ARCH)
QEMU_armhf := qemu-arm
QEMU_arm64 := qemu-aarch64

cross-arch:
	@case "$(ARCH)" in armhf|arm64) ;; *) echo "usage: make cross-test ARCH=armhf|arm64"; exit 2;; esac

cross-deps: cross-arch deps
	@if ! dpkg --print-foreign-architectures | grep -qx $(ARCH); then \
		[ "$$(id -u)" = 0 ] || { echo "run: sudo dpkg --add-architecture $(ARCH)"; exit 1; }; \
		dpkg --add-architecture $(ARCH) && apt-get update -qq; \
	fi
	$(call install_missing,$(DEB_CROSS_TOOLS) $(addsuffix :$(ARCH),$(DEB_LIBS)))
	@binfmt=/proc/sys/fs/binfmt_misc; qemu=$(QEMU_$(ARCH)); \
	if ! grep -qx enabled $$binfmt/$$qemu 2>/dev/null; then \
		[ -e $$binfmt/register ] || mount -t binfmt_misc binfmt_misc $$binfmt; \
		update-binfmts --enable $$qemu 2>/dev/null || \
			{ update-binfmts --import $$qemu && update-binfmts --enable $$qemu; }; \
		grep -qx enabled $$binfmt/$$qemu || { echo "cannot register $$qemu with binfmt_misc"; exit 1; }; \
	fi

cross-test: cross-deps
	@if [ -f $(CROSS_BUILD)/CMakeCache.txt ]; then \
		src=$$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' $(CROSS_BUILD)/CMakeCache.txt); \
		[ "$$src" = "$(CURDIR)" ] || rm -rf $(CROSS_BUILD); \
	fi
	@[ -f $(CROSS_BUILD)/build.ninja ] || cmake -S . -B $(CROSS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$(ARCH).cmake -DQN_BENCH=OFF
	cmake --build $(CROSS_BUILD) -j $(JOBS)
	cd $(CROSS_BUILD) && ctest --output-on-failure -j $(JOBS)
	@echo "Skipped under the emulator, and why:"; \
	grep -h -A1 ': Skipped$$' $(CROSS_BUILD)/Testing/Temporary/LastTest.log | grep -v '^--$$' || echo "  (none)"
