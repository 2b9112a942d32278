BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build test run run-gui clean

deps:
	bash scripts/install-deps

# Optimised as RelWithDebInfo is (-O2), but without debug information, which
# takes a fifth of the compile time. For a debugger, configure a tree of your
# own with -DCMAKE_BUILD_TYPE=RelWithDebInfo.
configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release \
	  "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

SAMPLE_DIR = $(BUILD_DIR)/sample

# Renders a sample world map (made by scripts/make-sample-data) into a folder
# tile set and says where it is.
run: build
	@bash scripts/make-sample-data $(SAMPLE_DIR)/world.tif 4096 2048 $(SAMPLE_DIR)/cache >/dev/null
	@rm -rf $(SAMPLE_DIR)/tiles
	$(BUILD_DIR)/cli/engine/velmora-engine -zoom 0 5 -o $(SAMPLE_DIR)/tiles $(SAMPLE_DIR)/world.tif
	@echo
	@echo "Tile set:      $(abspath $(SAMPLE_DIR)/tiles)"
	@echo "Metadata:      $(abspath $(SAMPLE_DIR)/tiles)/metadata.json"
	@echo "Sample input:  $(abspath $(SAMPLE_DIR)/world.tif)"

# Opens the graphical program on the sample map; without a display it saves
# a picture of the window as $(SAMPLE_DIR)/gui.png instead.
run-gui: run
	@bash scripts/run-gui $(BUILD_DIR)/gui/velmora-engine-gui $(SAMPLE_DIR)

clean:
	rm -rf $(BUILD_DIR)
