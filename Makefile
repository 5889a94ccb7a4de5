# libgame: the two user commands are `make run` and `make test`; both set up a fresh Debian 12
# machine first (missing packages only), then configure and build.
BUILD    ?= build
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
  libassimp-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: run test deps configure build bench clean fuzz fuzz-deps

# The demo through the desktop Java host: headless (SDL offscreen) unless WINDOW=1; the last frame
# goes to $(BUILD)/demo.png. The game server runs beside it on a free port (its log:
# $(BUILD)/demo-server.log) and is stopped at the end. Until the demo package exists, the host's sample package shows the
# installation screen.
# The scripted session headless (examples/demo/session.txt): type a name into the login field and
# press the button, tap the map, open the bag, press the voice button, type a chat line. The
# scripts log and shoot each step (build/demo-N-STEP.png) and end the game after the chat.
DEMO_EVENTS := $(shell grep -v '^\#' examples/demo/session.txt)
run: build
	@pkg="$(BUILD)/examples/demo/package"; stop=""; \
	if [ ! -f "$$pkg/assets/Script/Script.pkg" ]; then \
	  echo "run: no demo package in $$pkg yet; running the host's sample package (installation screen)"; \
	  pkg="$(BUILD)/host/sample-package"; stop="--terminate-at 100"; \
	fi; \
	rm -rf "$(BUILD)/demo-work" "$(BUILD)/demo-server.port"; \
	/usr/bin/python3 examples/server/server.py --bundle "$(BUILD)/examples/server/game.spb" \
	  --port-file "$(BUILD)/demo-server.port" > "$(BUILD)/demo-server.log" 2>&1 & server=$$!; \
	trap 'kill $$server 2>/dev/null' EXIT; \
	for i in $$(seq 50); do [ -f "$(BUILD)/demo-server.port" ] && break; sleep 0.1; done; \
	export GAME_SERVER="127.0.0.1:$$(cat "$(BUILD)/demo-server.port" 2>/dev/null)"; \
	events=""; if [ -z "$(WINDOW)" ]; then \
	  export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=$${SDL_AUDIODRIVER:-dummy} DEMO_SESSION=scripted; \
	  for e in $(DEMO_EVENTS); do events="$$events --at $$e"; done; stop="$$stop --max-frames 3600"; \
	else stop="$$stop --max-frames 3600000"; fi; \
	java -cp "$(BUILD)/host/host.jar" com.game.Launcher --lib "$(BUILD)/lib/libgame.so" \
	  --package "$$pkg" --work "$(BUILD)/demo-work" --screenshot "$(BUILD)/demo.png" $$stop $$events; rc=$$?; \
	cp "$(BUILD)"/demo-work/demo-*.png "$(BUILD)/" 2>/dev/null; exit $$rc

# Under a sanitizer build the interpreter's own process-lifetime allocations are suppressed.
test: build
	cd $(BUILD) && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# Fuzzing needs clang and its libFuzzer runtime, which the other targets do not.
FUZZ_PACKAGES := clang libclang-rt-14-dev
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_ONLY     ?=

fuzz-deps:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"

# Every fuzz target for FUZZ_SECONDS, all at once, on a clang build of the whole tree with
# coverage, AddressSanitizer and UBSan; prints executions, coverage and findings per target.
fuzz: fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -DLIBGAME_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	python3 fuzz/run.py --build $(FUZZ_BUILD) --seconds $(FUZZ_SECONDS) --only "$(FUZZ_ONLY)"

bench: build
	cmake --build $(BUILD) --target bench

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y --no-install-recommends $$missing; \
	else echo "all packages present"; fi

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD)
