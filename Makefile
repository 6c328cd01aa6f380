# The two commands a new player or contributor needs: `make play` and
# `make test`. Both install what is missing first.
.PHONY: play test deps deps-play build build-dev check-assets assets bench format clean

CMAKE ?= cmake
PROFILE_ARG = $(if $(PROFILE),--profile $(PROFILE),)

play: deps-play
	@$(CMAKE) --preset release >/dev/null
	@$(CMAKE) --build --preset release --target korvanix
	./build/release/korvanix $(PROFILE_ARG)

test: deps build build-dev
	ctest --preset release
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
	@$(CMAKE) --preset release >/dev/null
	@$(CMAKE) --build --preset release --target bake_font
	./build/release/tools/bake_font

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

clean:
	rm -rf build
