# Set-up: `make run` starts the program on a demo folder, `make test` runs every test.
BUILD   ?= build
DIR     ?= $(HOME)/.local/share/quantrove-demo
JOBS    ?= $(shell nproc)
PACKAGES := $(shell grep -v '^\#' tools/packages.txt)

# What `make run` needs: the program, the companion server and the database tool.
RUN_TARGETS := quantrove talvo quantrove-newdb

.PHONY: deps build build-run run demo test bench clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  SUDO=$$( [ "$$(id -u)" = 0 ] || echo sudo ); \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-run: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)

# A demo program folder: new configuration and companion databases from schema/
# with the demo rows, and the program's executables beside them.
demo: build-run
	tools/make-demo.sh "$(DIR)" "$(BUILD)"

# The demo's Modbus device (tools/demo_device.py) runs beside the program on
# 127.0.0.1:$(DEMO_PORT), the port of the demo's device path in
# schema/demo-companion.sql, and its REST service (tools/demo_rest.py) on
# 127.0.0.1:$(DEMO_REST_PORT), the port of the demo's REST grid in
# schema/demo-config.sql; both are stopped when the program ends.
# The demo's history server (tools/demo_history.sh) is a private MariaDB
# server with its data folder inside the demo folder, on 127.0.0.1:$(DEMO_HISTORY_PORT);
# it is stopped with the other two. Without it the demo runs without history.
# The line about the demo's built-in MQTT broker is read from the demo
# folder's configuration by the program's own readers (quantrove-newdb
# broker-line), with a trial listen where the program will listen.
DEMO_PORT := 15020
DEMO_REST_PORT := 15080
DEMO_HISTORY_PORT := 15306

run: demo
	@tools/demo_history.sh start "$(DIR)" $(DEMO_HISTORY_PORT) "$(BUILD)/tools/quantrove-newdb"; \
	/usr/bin/python3 tools/demo_device.py --port $(DEMO_PORT) & device=$$!; \
	/usr/bin/python3 tools/demo_rest.py --port $(DEMO_REST_PORT) & rest=$$!; \
	trap 'kill $$device $$rest 2>/dev/null; wait $$device $$rest 2>/dev/null; tools/demo_history.sh stop "$(DIR)" $(DEMO_HISTORY_PORT)' EXIT; \
	trap 'exit 130' INT; trap 'exit 143' TERM; \
	echo "demo: REST service on http://127.0.0.1:$(DEMO_REST_PORT)/readings"; \
	$(BUILD)/tools/quantrove-newdb broker-line "$(DIR)/Quantrove.mdb"; \
	echo "demo: program folder $(DIR); the program's own log is in $(DIR)/LOG"; \
	QUANTROVE_HOME="$(DIR)" $(DIR)/quantrove

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Every benchmark program in turn; one that fails does not stop the others
# (a failed line early on would hide every program after it), and the
# target fails at the end naming each program that failed.
bench: build
	@failed=; for b in $$(find $(BUILD)/bench -type f -name 'bench_*' -perm -u+x | sort); do \
	  echo "== $$b"; "$$b" || { echo "== $$b FAILED (exit $$?)"; failed="$$failed $$b"; }; \
	done; \
	if [ -n "$$failed" ]; then echo "bench: failed:$$failed"; exit 1; fi

clean:
	rm -rf $(BUILD)
