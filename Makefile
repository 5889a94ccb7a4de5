# libgame: the two user commands are `make run` and `make test`; both set up a fresh Debian 12
# machine first (missing packages only), then configure and build.
# ARCH=arm64 or ARCH=armhf: the same, cross-built for that ARM architecture (build-ARCH) with
# Debian's cross toolchain and :ARCH libraries, the tests run under qemu-user-static.
ARCH     ?=
BUILD    ?= $(if $(ARCH),build-$(ARCH),build)
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=

PACKAGES := build-essential cmake pkg-config git \
  libgtest-dev libgmock-dev \
  python3 python3-dev zlib1g-dev libpng-dev libjpeg-dev libfreetype-dev fonts-wqy-microhei \
  libsdl2-dev libsdl2-mixer-dev libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri \
  libcurl4-openssl-dev libtinyxml2-dev librapidxml-dev libopencore-amrnb-dev \
  openjdk-17-jdk-headless libssl-dev openssl icu-devtools \
  pocketsphinx pocketsphinx-en-us espeak-ng \
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg \
  libgif-dev \
  libassimp-dev libjsoncpp-dev \
  clang-format mypy

# A cross build needs the cross compiler, the emulator and the :ARCH twin of every library the
# tree links (a -dev package added to PACKAGES goes here too). The Java host's tests (label jvm) stay on the native build (README), so no :ARCH
# Java runtime is needed; `make test ARCH=.. CTEST_FLAGS=` runs them too once
# openjdk-17-jre-headless:ARCH is installed.
CROSS_LIBS := libgtest-dev libgmock-dev libpython3.11-dev libpython3-dev zlib1g-dev libpng-dev \
  libjpeg62-turbo-dev libfreetype-dev libsdl2-dev libsdl2-mixer-dev libegl-dev libgles-dev libegl-mesa0 \
  libgl1-mesa-dri libcurl4-openssl-dev libtinyxml2-dev libopencore-amrnb-dev libssl-dev libavformat-dev \
  libavcodec-dev libswscale-dev libavutil-dev libgif-dev libassimp-dev libjsoncpp-dev
ifneq ($(ARCH),)
ifeq ($(filter $(ARCH),arm64 armhf),)
$(error ARCH is arm64 or armhf, not $(ARCH))
endif
QEMU_ARCH   := $(if $(filter arm64,$(ARCH)),aarch64,arm)
PACKAGES    += crossbuild-essential-$(ARCH) qemu-user-static binfmt-support $(addsuffix :$(ARCH),$(CROSS_LIBS))
override CMAKE_FLAGS += -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/Toolchain-$(ARCH).cmake
# Under the emulator the Java host's tests (label jvm, see README) and the end-to-end runs that
# take many minutes there, drawing hundreds of frames with softpipe at a second or more each
# (ARM_NATIVE_ONLY), stay on the native build, which CI runs first.
ARM_NATIVE_ONLY := demo\.signed_update|map_script\.scene_and_walk
# A test that fails once is run again: under the emulator a loaded machine can starve a test's wait.
CTEST_FLAGS ?= -LE jvm -E '^($(ARM_NATIVE_ONLY))$$' --repeat until-pass:2
endif

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test docs deps configure build bench clean fuzz fuzz-deps

# The demo through the desktop Java host (examples/demo/play.py): headless (SDL offscreen) unless
# WINDOW=1. Its game server and voice stand-in run beside it on free ports (logs:
# $(BUILD)/demo-server.log, $(BUILD)/demo-voice.log) and are stopped at the end. Headless, the
# host plays the scripted session of examples/demo/session.txt (type a name and press the login
# button, tap the map, open the bag, record a voice message, type a chat line); the scripts log
# and shoot each step ($(BUILD)/demo-N-STEP.png), print a summary and end the game; the last
# frame goes to $(BUILD)/demo.png.
run: build
	/usr/bin/python3 examples/demo/play.py --build "$(BUILD)" $(if $(WINDOW),--window,)

# Under a sanitizer build the interpreter takes its objects from malloc, so that LeakSanitizer sees
# a Python object that the code leaks; tests/lsan.supp names the only allocations it passes over.
test: build
	cd $(BUILD) && if grep -qs '^LIBGAME_SANITIZE:BOOL=ON' CMakeCache.txt; then export PYTHONMALLOC=malloc; fi; \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 $(CTEST_FLAGS)

# The script API reference (docs/api, Markdown) from the built library; the build itself makes
# the type stubs (build/stubs). Run after changing a binding table and commit the pages.
docs: build
	$(BUILD)/bin/gamerun --quiet --script tools/apidoc/apidoc.py --docs docs/api

# Fuzzing needs clang and its libFuzzer runtime, which the other targets do not.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_ONLY     ?=
FUZZ_JOBS     ?= $(shell nproc)

fuzz-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"

# Every fuzz target for FUZZ_SECONDS, FUZZ_JOBS at a time (one per core), on a clang build of the
# whole tree with coverage, AddressSanitizer and UBSan; prints executions, coverage and findings
# per target.
fuzz: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -DLIBGAME_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	python3 fuzz/run.py --build $(FUZZ_BUILD) --seconds $(FUZZ_SECONDS) --only "$(FUZZ_ONLY)" --jobs $(FUZZ_JOBS)

bench: build
	cmake --build $(BUILD) --target bench

# Missing packages only, after one apt-get update; apt may never remove a package to make room
# (a foreign library's twin must install beside the native one). A cross build first adds its
# architecture to dpkg, and afterwards registers the emulator with binfmt_misc so that the
# programs the build makes run when started by name (the build's own tools, gamerun in tests).
deps:
	@$(if $(ARCH),dpkg --print-foreign-architectures | grep -qx $(ARCH) || $(SUDO) dpkg --add-architecture $(ARCH);) \
	missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get -o DPkg::Lock::Timeout=900 \
	    install -y --no-install-recommends --no-remove $$missing; \
	else echo "all packages present"; fi
ifneq ($(ARCH),)
	@[ -e /proc/sys/fs/binfmt_misc/register ] || $(SUDO) mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
	@[ -e /proc/sys/fs/binfmt_misc/qemu-$(QEMU_ARCH) ] || $(SUDO) update-binfmts --enable qemu-$(QEMU_ARCH)
	@grep -qx enabled /proc/sys/fs/binfmt_misc/qemu-$(QEMU_ARCH) || { echo "qemu-$(QEMU_ARCH) is not registered with binfmt_misc"; exit 1; }
endif

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD)
