# Orvane: `make run` starts the host and its window; `make test` runs every test.
SHELL := /bin/bash
BUILD := build
JOBS ?= $(shell nproc)
PAGE := $(BUILD)/page
HOST_BUILD := $(BUILD)/host
WIN_BUILD := $(BUILD)/windows
# Build steps stay silent unless they fail, so that `make run` prints only the host's line.
quiet = out=$$($(1) 2>&1) || { echo "$$out"; exit 1; }

.PHONY: all deps page host build windows test test-host test-windows test-app test-browser run bench clean

all: build

deps:
	@bash tools/install-deps.sh

page: deps
	@$(call quiet,node page/build.mjs $(PAGE))

host: page
	@$(call quiet,cmake -S host -B $(HOST_BUILD) -DQV_PAGE_DIR=$(abspath $(PAGE)) -DCMAKE_BUILD_TYPE=Release)
	@$(call quiet,cmake --build $(HOST_BUILD) -j$(JOBS))
	@ln -f $(HOST_BUILD)/orvane $(BUILD)/orvane
	@ln -f $(HOST_BUILD)/bridge/orvane_pont $(BUILD)/orvane_pont

build: host

windows: page
	@$(call quiet,cmake -S host -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(abspath host/cmake/mingw-w64.cmake) \
	  -DQV_PAGE_DIR=$(abspath $(PAGE)) -DQV_TESTS=OFF -DCMAKE_BUILD_TYPE=Release)
	@$(call quiet,cmake --build $(WIN_BUILD) -j$(JOBS))
	@ln -f $(WIN_BUILD)/Orvane.exe $(BUILD)/Orvane.exe
	@ln -f $(WIN_BUILD)/bridge/Orvane_Pont_Access.exe $(BUILD)/Orvane_Pont_Access.exe
	@cp $(WIN_BUILD)/Lancer_Pont_Access.bat $(WIN_BUILD)/GUIDE_ACCESS.md $(BUILD)/
	@echo "Windows : $(BUILD)/Orvane.exe"

test-host: build
	cd $(HOST_BUILD) && ctest --output-on-failure -j$(JOBS)

# The Windows crypto backend gives the same bytes as OpenSSL's known answers (CNG under wine).
test-windows: windows
	WINEDEBUG=-all WINEPREFIX=$(abspath $(BUILD))/wine wine $(WIN_BUILD)/orvane_crypto_check.exe
	WINEDEBUG=-all WINEPREFIX=$(abspath $(BUILD))/wine wine $(WIN_BUILD)/orvane_platform_check.exe
	WINEDEBUG=-all WINEPREFIX=$(abspath $(BUILD))/wine bash host/bridge/wine_check.sh $(WIN_BUILD)/bridge/Orvane_Pont_Access.exe

test-app: deps
	node --test app/

test-browser: build
	QV_HOST_BINARY=$(abspath $(BUILD))/orvane node --test --test-concurrency=1 tests/browser/

test: build windows test-host test-windows test-app test-browser

run: build
	@if [ "$$(id -u)" -eq 0 ] && [ -z "$$QV_BROWSER" ] && [ -z "$$QV_NOBROWSER" ]; then \
	  export QV_BROWSER=$(abspath tools/browser-as-root.sh); fi; exec ./$(BUILD)/orvane

bench: build
	node bench/run.mjs

clean:
	rm -rf $(BUILD)
