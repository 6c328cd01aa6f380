# The two commands a new player or contributor needs: `make play` and
# `make test`. Both install what is missing first.
.PHONY: play test deps deps-play build build-dev check-assets assets bench fuzz format clean

CMAKE ?= cmake
PROFILE_ARG = $(if $(PROFILE),--profile $(PROFILE),)

play: deps-play
	@$(CMAKE) --preset release >/dev/null
	@$(CMAKE) --build --preset release --target korvanix
	./build/release/korvanix $(PROFILE_ARG)

# korvanix.exe is built too, and the release suite plays it under Wine.
test: deps build build-dev windows test-web
	KORVANIX_REQUIRE_WINDOWS=1 ctest --preset release
	ctest --preset dev

deps:
	@tools/install-deps test

deps-play:
	@tools/install-deps play

build:
	@$(CMAKE) --preset release >/dev/null
	@$(CMAKE) --build --preset release

build-dev:
	@$(CMAKE) --preset dev >/dev/null
	@$(CMAKE) --build --preset dev

# Remakes every generated asset from its tool.
assets: deps
	/usr/bin/python3 tools/make_pages.py
	/usr/bin/python3 tools/make_sound.py
	/usr/bin/python3 tools/make_icons.py
	@$(CMAKE) --preset release >/dev/null
	@$(CMAKE) --build --preset release --target bake_font
	./build/release/tools/bake_font

# Frame time against the floor of two full-frame copies, then whole headless
# runs timed from outside. Release build in build/bench; nothing in `make
# test` runs it.
bench: deps
	@$(CMAKE) --preset bench >/dev/null
	@$(CMAKE) --build --preset bench --target korvanix korvanix_bench korvanix_bench_replay korvanix_bench_video
	/usr/bin/python3 bench/run_bench.py build/bench
	/usr/bin/python3 bench/replay_files.py build/bench/korvanix
	./build/bench/bench/korvanix_bench_replay
	./build/bench/bench/korvanix_bench_video

# The readers of outside input (replays, session scripts, profiles) under
# libFuzzer, FUZZ_SECONDS each, from a corpus made of the test fixtures.
# Its own clang build in build/fuzz; nothing in `make test` runs it.
FUZZ_SECONDS ?= 60
FUZZ_BUILD = build/fuzz

fuzz:
	@tools/install-deps fuzz
	@command -v clang++ >/dev/null 2>&1 || { echo "make fuzz: clang++ is missing"; exit 1; }
	@$(CMAKE) -S tests/fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@$(CMAKE) --build $(FUZZ_BUILD) -j2
	/usr/bin/python3 tests/fuzz/run_fuzz.py $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf build

# --- the web page -------------------------------------------------------------
# `make web` builds the page into build/web/dist (index.html, korvanix.js,
# korvanix.wasm, the sound, manifest, icons and service worker), which any
# static file server can serve; `make serve-web` serves it on 127.0.0.1 with
# the right types; `make test-web` plays it in headless Chromium and Firefox.
.PHONY: web serve-web test-web deps-web bench-web
WEB_DIST = build/web/dist
WEB_PORT ?= 8000

deps-web:
	@tools/install-deps web

web: deps-web
	@$(CMAKE) --preset web >/dev/null
	@$(CMAKE) --build --preset web --target korvanix_web_dist
	@echo "The page is in $(WEB_DIST)/"

serve-web: web
	@echo "Open http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C stops the server)"
	/usr/bin/python3 tools/serve_web.py --port $(WEB_PORT) $(WEB_DIST)

tests/web/node_modules/.package-lock.json: tests/web/package.json tests/web/package-lock.json
	cd tests/web && npm ci --no-audit --no-fund
	@touch $@

# The suites that hand the page's recordings to the headless program
# (KORVANIX_HEADLESS) skip that part when it has not been built. Each suite
# that drives a browser runs in Chromium and in Firefox ESR, the two engines
# side by side (each suite in turn within one) on a machine of four cores or
# more, one after the other on a smaller one, whose timed pages would then
# share two cores; their output is shown once both are done. serve_test
# drives none and runs once.
WEB_SUITES = play_test rest_test download_test late_pages_test keys_test volume_test phone_test \
	replay_test video_test video_save_test storage_test store_test kept_test theatre_test plays_test
test-web: web tests/web/node_modules/.package-lock.json
	cd tests/web && node serve_test.mjs
	cd tests/web && pids=""; status=0; together=$$([ "$$(nproc)" -ge 4 ] && echo yes); \
	for engine in chromium firefox; do \
		( for suite in $(WEB_SUITES); do \
			KORVANIX_BROWSER=$$engine KORVANIX_HEADLESS=$(CURDIR)/build/release/korvanix node $$suite.mjs || exit 1; \
		done ) > $(CURDIR)/build/web/test-$$engine.log 2>&1 & \
		if [ -n "$$together" ]; then pids="$$pids $$!"; else wait $$! || status=1; fi; \
	done; for pid in $$pids; do wait $$pid || status=1; done; \
	cat $(CURDIR)/build/web/test-chromium.log $(CURDIR)/build/web/test-firefox.log; exit $$status

# What a player downloads, how soon the first frame is drawn, and how soon
# a kept hour of play is back (the kept hour is made by a bench tool).
bench-web: deps web tests/web/node_modules/.package-lock.json
	@$(CMAKE) --preset bench >/dev/null
	@$(CMAKE) --build --preset bench --target korvanix_kept_hour
	KORVANIX_KEPT_HOUR_TOOL=$(CURDIR)/build/bench/bench/korvanix_kept_hour node bench/web_figures.mjs

# --- Windows -------------------------------------------------------------------
# `make windows` cross-builds build/windows/korvanix.exe with MinGW-w64: one
# statically linked file: the headless runner and the window (no video
# export), and what a player downloads, in build/windows/dist: the portable
# zip korvanix-VERSION-win64.zip and the installer korvanix-VERSION-setup.exe
# (NSIS). tests/windows/*.py, in `make test`, play it under Wine against the
# Linux build, and install and uninstall it there.
.PHONY: windows deps-windows
deps-windows:
	@tools/install-deps windows

windows: deps-windows
	@$(CMAKE) --preset windows >/dev/null
	@$(CMAKE) --build --preset windows --target korvanix korvanix_windows_dist
	@ls build/windows/dist/*.zip build/windows/dist/*.exe

# korvanix.exe's figures under Wine beside the Linux build's: the busy frame
# against the floor, an hour of scripted play, and the downloads' sizes.
.PHONY: bench-windows
bench-windows: deps windows
	@$(CMAKE) --preset bench >/dev/null
	@$(CMAKE) --build --preset bench --target korvanix korvanix_frame_figures
	@$(CMAKE) --build --preset windows --target korvanix_frame_figures
	/usr/bin/python3 bench/windows_figures.py build/bench build/windows

# --- the Debian package -------------------------------------------------------
# `make package` builds build/package/package/korvanix_*.deb with CPack;
# `make package-test` also checks it with lintian, installs it with dpkg
# (needs root), starts it and removes it again. As Debian wants of a game,
# the program goes to /usr/games.
.PHONY: package package-test deps-package
PACKAGE_BUILD = build/package

deps-package:
	@tools/install-deps package

package: deps-package
	@$(CMAKE) -S . -B $(PACKAGE_BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVANIX_TESTS=OFF \
		-DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games >/dev/null
	@$(CMAKE) --build $(PACKAGE_BUILD) -j2
	cd $(PACKAGE_BUILD) && cpack -G DEB
	@ls $(PACKAGE_BUILD)/package/*.deb

package-test: package
	tests/package_test.sh $$(ls -t $(PACKAGE_BUILD)/package/korvanix_*.deb | head -n 1)
