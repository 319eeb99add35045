# Two commands for a newcomer: `make run` and `make test`. Everything else wraps CMake too.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# Warnings are errors in every build made here (and so in CI); a packager configures without it.
WERROR := -DSYNCTEST_WERROR=ON
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
TSAN_FLAGS := -fsanitize=thread -fno-omit-frame-pointer

.PHONY: all deps configure build test run bench sanitize tsan fuzz format clean package external \
    windows windows-package

all: build

# What a target needs installed, by the groups of scripts/install-deps: as root it installs what
# is missing; otherwise it prints the one command that does, and the target stops there.
INSTALL_DEPS := bash scripts/install-deps
# Everything every target needs.
deps:
	$(INSTALL_DEPS) all

# The build folder with the suite and the benchmarks; a folder `make run` made without them
# is reconfigured with them.
configure:
	$(INSTALL_DEPS) run tests
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYNCTEST_BUILD_TESTS=ON \
	    -DSYNCTEST_BUILD_BENCH=ON $(WERROR) $(CMAKE_FLAGS)

build: configure
	cmake --build build -j $(JOBS)

test: build
	cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Builds only the two programs it runs, and needs only what they need: a build folder it makes
# has neither the suite nor the benchmarks (one that has them, from `make test`, keeps them).
run:
	$(INSTALL_DEPS) run
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    $(if $(wildcard build/CMakeCache.txt),,-DSYNCTEST_BUILD_TESTS=OFF -DSYNCTEST_BUILD_BENCH=OFF) \
	    $(WERROR) $(CMAKE_FLAGS)
	cmake --build build -j $(JOBS) --target crate-emulator ltr11-synch-test
	bash scripts/run

bench:
	$(INSTALL_DEPS) run tests
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSYNCTEST_BUILD_TESTS=OFF $(WERROR) $(CMAKE_FLAGS)
	cmake --build build-bench -j $(JOBS) --target benchmarks
	bash scripts/bench build-bench

sanitize:
	$(INSTALL_DEPS) run tests
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSYNCTEST_BUILD_BENCH=OFF \
	    -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE_FLAGS)" $(WERROR) $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure -j $(JOBS) -LE docs-examples

tsan:
	$(INSTALL_DEPS) run tests
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DSYNCTEST_BUILD_BENCH=OFF \
	    -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" -DCMAKE_C_FLAGS="$(TSAN_FLAGS)" \
	    -DCMAKE_EXE_LINKER_FLAGS="$(TSAN_FLAGS)" -DCMAKE_SHARED_LINKER_FLAGS="$(TSAN_FLAGS)" $(WERROR) $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	    ctest --output-on-failure -L threads -j $(JOBS)

# Every fuzz target runs FUZZ_SECONDS.
FUZZ_SECONDS ?= 30
fuzz:
	$(INSTALL_DEPS) run fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DSYNCTEST_BUILD_FUZZ=ON -DSYNCTEST_BUILD_TESTS=OFF -DSYNCTEST_BUILD_BENCH=OFF $(WERROR) $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzzers
	bash scripts/fuzz build-fuzz $(FUZZ_SECONDS)

# Debian packages in build-package/, built as Debian builds them: `dpkg-buildpackage -us -uc -b` in
# a copy of the tree (its tracked and new files; outside git, all but the build folders) at
# build-package/src, so the .debs, .buildinfo and
# .changes land in build-package/. debian/rules holds the flags and options; DEB_BUILD_OPTIONS
# (nostrip, noopt, nocheck, parallel=N) and DEB_BUILD_PROFILES work as for any package. The build
# dependencies are debian/control's (the packaging group of scripts/install-deps).
package:
	$(INSTALL_DEPS) packaging
	rm -rf build-package
	mkdir -p build-package/src
	if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then \
	    git ls-files -z --cached --others --exclude-standard | tar -c --null -T - | tar -x -C build-package/src; \
	else \
	    tar -c --exclude='./build*' --exclude=./.git . | tar -x -C build-package/src; \
	fi
	cd build-package/src && dpkg-buildpackage -us -uc -b $(if $(filter parallel=%,$(DEB_BUILD_OPTIONS)),,-J$(JOBS))
	@ls -1 build-package/*.deb

# The tool and its interface-only tests built against an installed copy of the client library,
# taken from a prefix through SYNCTEST_CRATE_INTERFACE=external.
external: build
	rm -rf build-external-prefix
	cmake --install build --prefix $(CURDIR)/build-external-prefix
	cmake -S . -B build-external -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYNCTEST_BUILD_BENCH=OFF \
	    -DSYNCTEST_CRATE_INTERFACE=external -DCMAKE_PREFIX_PATH=$(CURDIR)/build-external-prefix \
	    $(WERROR) $(CMAKE_FLAGS)
	cmake --build build-external -j $(JOBS)
	cd build-external && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# Windows: a cross build with MinGW-w64 in build-windows/ and its tests under Wine, in a prefix of
# the build folder's own, with Wine's logging off; console programs run without a display. The
# native build comes first: tests that pair Windows and Linux programs need both. Tests labelled linux-only are skipped.
# Wine is prepared before the tests, and its server ended after them, passed or not:
# - the prefix is made once, ahead of the tests, so parallel tests do not race to create it;
# - one server stays up for the whole run: left to itself it exits a few seconds after its last
#   program, and a test starting in that moment fails with "wine client error";
# - Wine's system processes are started here, with their output in a log: started by a test
#   program they would inherit its standard error, and ctest would wait on that pipe until its
#   timeout;
# - the prefix shows Wine's own fonts (scripts/wine-own-fonts: Debian 12's Wine does not find
#   fonts-wine's by itself), so MS Sans Serif, the forms' font, is Wine's own, with no
#   replacement named;
# - the run has one Xvfb (scripts/with-xvfb), on which Wine's desktop process and the test
#   programs that show windows meet: a desktop process without a display gives no window the
#   keyboard.
WINDOWS_TOOLCHAIN := cmake/toolchains/mingw-w64-x86_64.cmake
WINEPREFIX_DIR := $(CURDIR)/build-windows/wineprefix
WINE_LOG := $(CURDIR)/build-windows/wine.log
WINE_ENV := env -u DISPLAY WINEPREFIX=$(WINEPREFIX_DIR) WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
WINE_GUI_ENV := env WINEPREFIX=$(WINEPREFIX_DIR) WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
WINE64 := /usr/lib/wine/wine64
windows: build
	$(INSTALL_DEPS) run tests windows
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) $(CMAKE_FLAGS)
	cmake --build build-windows -j $(JOBS)
	cmake --build build-windows --target windows-package windows-package-older
	@$(WINE_ENV) wineserver --kill 2>/dev/null; $(WINE_ENV) wineserver --wait
	@test -d $(WINEPREFIX_DIR) || { echo "windows: creating the Wine prefix $(WINEPREFIX_DIR)"; \
	    $(WINE_ENV) $(WINE64) wineboot --init >$(WINE_LOG) 2>&1 && $(WINE_ENV) wineserver --wait; }
	@WINEPREFIX=$(WINEPREFIX_DIR) sh scripts/wine-own-fonts
	@# One display for the run: Wine's desktop process (started by wineboot) and the test
	@# programs that show windows share it; console programs still run with DISPLAY unset.
	scripts/with-xvfb sh -c '$(WINE_GUI_ENV) wineserver --persistent && \
	    $(WINE_GUI_ENV) $(WINE64) wineboot >>$(WINE_LOG) 2>&1 && \
	    cd build-windows && { ctest --output-on-failure -j $(JOBS) -LE linux-only; status=$$?; \
	    $(WINE_GUI_ENV) wineserver --kill; $(WINE_GUI_ENV) wineserver --wait; exit $$status; }'

# The Windows installer (an MSI made with wixl) in build-windows/, from the cross build. The
# program's icon is made from the PNG sizes the native build renders from the SVG (Qt has no build
# for MinGW), so those are rendered first; the help texts in doc\ come from the Windows programs
# under Wine. Two runs on the same commit give the same bytes (cmake/make_msi.cmake).
windows-package: configure
	$(INSTALL_DEPS) run tests windows
	cmake --build build -j $(JOBS) --target icons
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=$(WINDOWS_TOOLCHAIN) \
	    -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) $(CMAKE_FLAGS)
	cmake --build build-windows -j $(JOBS) --target windows-package
	@ls -1 build-windows/*.msi

format:
	$(INSTALL_DEPS) format
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan build-bench build-fuzz build-package build-external \
	    build-external-prefix build-windows
